#ifndef VX_STREAM_PEER_H
#define VX_STREAM_PEER_H

#include "core/array.h"
#include "core/reference.h"

// An ordered byte stream with typed reads and writes. The typed forms are
// little endian unless big endian is switched on.
class StreamPeer : public Reference {
	OBJ_TYPE(StreamPeer, Reference);

protected:
	static void _bind_methods();

	// the script-facing forms
	Error _put_data(const DVector<uint8_t> &p_data);
	Array _put_partial_data(const DVector<uint8_t> &p_data);
	Array _get_data(int p_bytes);
	Array _get_partial_data(int p_bytes);

	bool big_endian = false;

public:
	// Sends everything or fails.
	virtual Error put_data(const uint8_t *p_data, int p_bytes) = 0;
	// Sends what can be sent now.
	virtual Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) = 0;
	// Receives exactly p_bytes or fails.
	virtual Error get_data(uint8_t *p_buffer, int p_bytes) = 0;
	// Receives what has arrived, up to p_bytes.
	virtual Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) = 0;
	virtual int get_available_bytes() const = 0;

	void set_big_endian(bool p_enable);
	bool is_big_endian_enabled() const;

	void put_8(int8_t p_val);
	void put_u8(uint8_t p_val);
	void put_16(int16_t p_val);
	void put_u16(uint16_t p_val);
	void put_32(int32_t p_val);
	void put_u32(uint32_t p_val);
	void put_64(int64_t p_val);
	void put_u64(uint64_t p_val);
	void put_float(float p_val);
	void put_double(double p_val);
	void put_utf8_string(const String &p_string);
	void put_var(const Variant &p_variant);

	// A failed read yields 0.
	uint8_t get_u8();
	int8_t get_8();
	uint16_t get_u16();
	int16_t get_16();
	uint32_t get_u32();
	int32_t get_32();
	uint64_t get_u64();
	int64_t get_64();
	float get_float();
	double get_double();
	String get_string(int p_bytes);
	String get_utf8_string(int p_bytes);
	Variant get_var();

	StreamPeer() {}
};

// A stream over a byte array in memory, read and written at one position.
class StreamPeerBuffer : public StreamPeer {
	OBJ_TYPE(StreamPeerBuffer, StreamPeer);

	DVector<uint8_t> data;
	int pointer = 0;

protected:
	static void _bind_methods();

public:
	Error put_data(const uint8_t *p_data, int p_bytes);
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent);
	Error get_data(uint8_t *p_buffer, int p_bytes);
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received);
	virtual int get_available_bytes() const;

	void seek(int p_pos);
	int get_size() const;
	int get_pos() const;
	void resize(int p_size);

	void set_data_array(const DVector<uint8_t> &p_data);
	DVector<uint8_t> get_data_array() const;

	void clear();
	Ref<StreamPeerBuffer> duplicate() const;

	StreamPeerBuffer() {}
};

#endif
