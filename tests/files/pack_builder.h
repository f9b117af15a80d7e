#ifndef VX_FILES_PACK_BUILDER_H
#define VX_FILES_PACK_BUILDER_H

#include <stdint.h>

#include <string>
#include <vector>

// Builds pack files byte by byte, so tests can also make broken ones.
struct PackBuilder {
	struct Entry {
		std::string path;
		std::vector<uint8_t> data;
		// when set, written instead of the real offset / size / path length
		int64_t offset_override = -1;
		int64_t size_override = -1;
		int64_t path_len_override = -1;
	};
	uint32_t version = 0;
	uint32_t major = 2;
	uint32_t minor = 2;
	int64_t count_override = -1;
	std::vector<Entry> entries;

	void add(const std::string &p_path, const std::string &p_data) {
		Entry e;
		e.path = p_path;
		e.data.assign(p_data.begin(), p_data.end());
		entries.push_back(e);
	}

	static void put32(std::vector<uint8_t> &o, uint32_t v) {
		for (int i = 0; i < 4; i++)
			o.push_back((uint8_t)(v >> (8 * i)));
	}
	static void put64(std::vector<uint8_t> &o, uint64_t v) {
		for (int i = 0; i < 8; i++)
			o.push_back((uint8_t)(v >> (8 * i)));
	}

	// p_base: where the pack starts in the file that will hold it (for packs
	// appended to another file).
	std::vector<uint8_t> build(uint64_t p_base = 0) const {
		std::vector<uint8_t> o;
		o.insert(o.end(), { 'V', 'X', 'P', 'C' });
		put32(o, version);
		put32(o, major);
		put32(o, minor);
		put32(o, 0);
		for (int i = 0; i < 16; i++)
			put32(o, 0);
		put32(o, count_override >= 0 ? (uint32_t)count_override : (uint32_t)entries.size());
		size_t index_size = 0;
		for (const Entry &e : entries)
			index_size += 4 + e.path.size() + 8 + 8 + 16;
		uint64_t data_pos = p_base + o.size() + index_size;
		for (const Entry &e : entries) {
			put32(o, e.path_len_override >= 0 ? (uint32_t)e.path_len_override : (uint32_t)e.path.size());
			o.insert(o.end(), e.path.begin(), e.path.end());
			put64(o, e.offset_override >= 0 ? (uint64_t)e.offset_override : data_pos);
			put64(o, e.size_override >= 0 ? (uint64_t)e.size_override : e.data.size());
			for (int i = 0; i < 16; i++)
				o.push_back(0);
			data_pos += e.data.size();
		}
		for (const Entry &e : entries)
			o.insert(o.end(), e.data.begin(), e.data.end());
		return o;
	}
};

#endif
