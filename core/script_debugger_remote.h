#ifndef VX_SCRIPT_DEBUGGER_REMOTE_H
#define VX_SCRIPT_DEBUGGER_REMOTE_H

#include "core/io/packet_peer.h"
#include "core/io/stream_peer_tcp.h"
#include "core/list.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/script_language.h"

// The debugger that talks to a debugging host over TCP. It connects out to
// the host it is given (it never listens); everything crosses as Variants,
// one per packet. Printed text and engine errors are queued from any thread
// and sent from the main thread (idle poll, line poll, break loop).
class ScriptDebuggerRemote : public ScriptDebugger {
public:
	struct ResourceUsage {
		String path;
		String format;
		String type;
		RID id;
		int vram = 0;
		bool operator<(const ResourceUsage &p_img) const { return vram == p_img.vram ? id < p_img.id : vram > p_img.vram; }
	};

	typedef void (*ResourceUsageFunc)(List<ResourceUsage> *);

	// Installed by the scene module: lists the resources that use video memory.
	static ResourceUsageFunc resource_usage_func;

	// At most this many errors wait for the host; the rest are counted and
	// reported as dropped.
	enum {
		MAX_QUEUED_ERRORS = 256,
	};

private:
	struct Message {
		String message;
		Array data;
	};

	struct OutputError {
		int hr = 0;
		int min = 0;
		int sec = 0;
		int msec = 0;
		String source_file;
		String source_func;
		int source_line = 0;
		String error;
		String error_descr;
		bool warning = false;
		Array callstack;
	};

	struct FrameData {
		StringName name;
		Array data;
	};

	Ref<StreamPeerTCP> tcp_client;
	Ref<PacketPeerStream> packet_peer_stream;

	uint64_t last_perf_time = 0;
	Object *performance = nullptr;
	bool requested_quit = false;
	Mutex *mutex = nullptr;

	List<String> output_strings;
	List<Message> messages;
	List<OutputError> errors;
	int dropped_errors = 0;

	bool locking = false; // the debugger itself is writing queued data
	bool broken = false; // inside the break loop

	int max_cps = 2048;
	int char_count = 0;
	uint64_t last_msec = 0;
	uint64_t msec_count = 0;

	uint32_t poll_every = 0;

	// profiling
	Vector<ScriptLanguage::ProfilingInfo> profile_info;
	Vector<ScriptLanguage::ProfilingInfo *> profile_info_ptrs;
	Map<StringName, int> profiler_function_signature_map;
	List<FrameData> profile_frame_data;
	float frame_time = 0, idle_time = 0, fixed_time = 0, fixed_frame_time = 0;
	bool profiling = false;
	int max_frame_functions = 16;
	bool skip_profile_frame = false;
	bool reload_all_scripts = false;

	RequestSceneTreeMessageFunc request_scene_tree = nullptr;
	void *request_scene_tree_ud = nullptr;
	LiveEditFuncs *live_edit_funcs = nullptr;

	PrintHandlerList phl;
	ErrorHandlerList eh;

	static void _print_handler(void *p_this, const String &p_string);
	static void _err_handler(void *p_this, const char *p_func, const char *p_file, int p_line, const char *p_err, const char *p_descr, ErrorHandlerType p_type);

	bool _is_connected() const;
	// One Variant to the host; a value too large for one packet goes as a
	// short text saying so, so the item counts of the message stay right.
	void _put(const Variant &p_value);
	void _get_output();
	void _poll_events();
	// Handles one command outside the break loop.
	void _handle_command(const Array &p_cmd);
	// A command allowed both inside and outside the break loop; false when
	// the name is not one of them.
	bool _handle_common_command(const String &p_name, const Array &p_cmd);
	bool _parse_live_edit(const Array &p_cmd);
	void _send_stack_dump(ScriptLanguage *p_lang);
	void _send_stack_frame_vars(ScriptLanguage *p_lang, int p_level);
	void _send_object(ObjectID p_id);
	void _set_object_property(ObjectID p_id, const String &p_property, const Variant &p_value);
	void _send_video_memory();
	void _send_profiling_data(bool p_for_frame);
	void _profiling_start(int p_max_functions);
	void _profiling_stop();

public:
	Error connect_to_host(const String &p_host, uint16_t p_port);

	virtual void debug(ScriptLanguage *p_script, bool p_can_continue = true) override;
	virtual void idle_poll() override;
	virtual void line_poll() override;

	virtual bool is_remote() const override { return true; }
	virtual void request_quit() override;

	virtual void send_message(const String &p_message, const Array &p_args) override;

	virtual void set_request_scene_tree_message_func(RequestSceneTreeMessageFunc p_func, void *p_udata) override;
	virtual void set_live_edit_funcs(LiveEditFuncs *p_funcs) override;

	virtual bool is_profiling() const override;
	virtual void add_profiling_frame_data(const StringName &p_name, const Array &p_data) override;
	virtual void profiling_start() override;
	virtual void profiling_end() override;
	virtual void profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_fixed_time, float p_fixed_frame_time) override;

	ScriptDebuggerRemote();
	~ScriptDebuggerRemote();
};

#endif
