#include "platform/windows/os_windows.h"

#include "core/globals.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/main_loop.h"
#include "main/input_default.h"
#include "core/print_string.h"
#include "main/main.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

// The Win32 headers come last: their macros would clash with engine names.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <mmsystem.h>
#include <shellapi.h>
#include <stdio.h>
#include <wchar.h>

#if __has_include("drivers/windows/file_access_windows.h") && __has_include("drivers/windows/dir_access_windows.h")
#include "drivers/windows/dir_access_windows.h"
#include "drivers/windows/file_access_windows.h"
#define VX_WINDOWS_HAS_FILES 1
#endif

// Engine text is UTF-16 like the wide Win32 API.
static_assert(sizeof(wchar_t) == sizeof(CharType), "wide characters must be 16-bit");

static const wchar_t *_w(const String &p_str) {
	return reinterpret_cast<const wchar_t *>(p_str.c_str());
}

static String _s(const wchar_t *p_str) {
	return String(reinterpret_cast<const CharType *>(p_str));
}

struct OS_Windows::ProcessInfo {
	PROCESS_INFORMATION pi;
};

int OS_Windows::get_video_driver_count() const {
	return 1;
}

const char *OS_Windows::get_video_driver_name(int p_driver) const {
	ERR_FAIL_INDEX_V(p_driver, 1, "");
	return "GLES2";
}

OS::VideoMode OS_Windows::get_default_video_mode() const {
	return VideoMode(1024, 600, false, true, false);
}

// No audio device is driven yet: the one driver outputs nothing.
int OS_Windows::get_audio_driver_count() const {
	return 1;
}

const char *OS_Windows::get_audio_driver_name(int p_driver) const {
	bool driver = p_driver == 0;
	ERR_FAIL_COND_V(!driver, "");
	return "Dummy";
}

uint64_t OS_Windows::_raw_ticks() const {
	if (use_qpc) {
		LARGE_INTEGER t;
		if (QueryPerformanceCounter(&t))
			return (uint64_t)t.QuadPart;
	}
	return (uint64_t)timeGetTime();
}

void OS_Windows::initialize_core() {
#ifdef VX_WINDOWS_HAS_FILES
	FileAccess::make_default<FileAccessWindows>(FileAccess::ACCESS_RESOURCES);
	FileAccess::make_default<FileAccessWindows>(FileAccess::ACCESS_USERDATA);
	FileAccess::make_default<FileAccessWindows>(FileAccess::ACCESS_FILESYSTEM);
	DirAccess::make_default<DirAccessWindows>(DirAccess::ACCESS_RESOURCES);
	DirAccess::make_default<DirAccessWindows>(DirAccess::ACCESS_USERDATA);
	DirAccess::make_default<DirAccessWindows>(DirAccess::ACCESS_FILESYSTEM);
#endif

	LARGE_INTEGER freq;
	if (QueryPerformanceFrequency(&freq) && freq.QuadPart > 0) {
		ticks_per_second = (uint64_t)freq.QuadPart;
		use_qpc = true;
	} else {
		ticks_per_second = 1000;
		use_qpc = false;
	}
	ticks_start = _raw_ticks();

	process_map = memnew((Map<int64_t, ProcessInfo *>));
}

void OS_Windows::finalize_core() {
	if (process_map) {
		for (Map<int64_t, ProcessInfo *>::Element *E = process_map->front(); E; E = E->next()) {
			CloseHandle(E->get()->pi.hProcess);
			CloseHandle(E->get()->pi.hThread);
			memdelete(E->get());
		}
		memdelete(process_map);
		process_map = nullptr;
	}
}

void OS_Windows::initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) {
	video_mode = p_desired;
	main_loop = nullptr;

	if (!is_no_window_mode_enabled()) {
		// The window comes later: this build runs without one.
		set_no_window_mode(true);
		if (is_stdout_verbose())
			print_line("No window implementation in this build: running in no-window mode.");
	}

	visual_server = memnew(VisualServer);
	physics_server = memnew(PhysicsServer);
	physics_2d_server = memnew(Physics2DServer);
	audio_server = memnew(AudioServer);
	spatial_sound_server = memnew(SpatialSoundServer);
	spatial_sound_2d_server = memnew(SpatialSound2DServer);

	physics_server->init();
	physics_2d_server->init();
	visual_server->init();
	audio_server->init();
	spatial_sound_server->init();
	spatial_sound_2d_server->init();

	input = memnew(InputDefault);

	_ensure_data_dir();
}

void OS_Windows::set_main_loop(MainLoop *p_main_loop) {
	if (input)
		input->set_main_loop(p_main_loop);
	main_loop = p_main_loop;
}

void OS_Windows::delete_main_loop() {
	if (input)
		input->set_main_loop(nullptr);
	if (main_loop)
		memdelete(main_loop);
	main_loop = nullptr;
}

void OS_Windows::finalize() {
	delete_main_loop();
	if (input) {
		memdelete(input);
		input = nullptr;
	}
	if (visual_server) {
		visual_server->finish();
		memdelete(visual_server);
		visual_server = nullptr;
	}
	if (spatial_sound_server) {
		spatial_sound_server->finish();
		memdelete(spatial_sound_server);
		spatial_sound_server = nullptr;
	}
	if (spatial_sound_2d_server) {
		spatial_sound_2d_server->finish();
		memdelete(spatial_sound_2d_server);
		spatial_sound_2d_server = nullptr;
	}
	if (audio_server) {
		audio_server->finish();
		memdelete(audio_server);
		audio_server = nullptr;
	}
	if (physics_server) {
		physics_server->finish();
		memdelete(physics_server);
		physics_server = nullptr;
	}
	if (physics_2d_server) {
		physics_2d_server->finish();
		memdelete(physics_2d_server);
		physics_2d_server = nullptr;
	}
}

static bool _is_console(HANDLE h) {
	DWORD mode;
	return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

void OS_Windows::vprint(const char *p_format, va_list p_list, bool p_stderr) {
	// Longer output is cut at the buffer size.
	char buf[16384 + 1];
	int len = vsnprintf(buf, 16384, p_format, p_list);
	if (len < 0)
		return;
	if (len > 16384)
		len = 16384;
	buf[len] = 0;

	HANDLE h = GetStdHandle(p_stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
	if (_is_console(h)) {
		String wide = String::utf8(buf, len);
		DWORD written;
		WriteConsoleW(h, _w(wide), wide.length(), &written, nullptr);
	} else {
		// Pipes and files get the UTF-8 bytes as they are.
		fwrite(buf, 1, len, p_stderr ? stderr : stdout);
	}
	fflush(stdout);
}

void OS_Windows::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type) {
	const char *details = (p_rationale && p_rationale[0]) ? p_rationale : p_code;
	const char *label = "ERROR: ";
	const char *at = "   At: ";
	WORD color = FOREGROUND_RED;
	if (p_type == ERR_WARNING) {
		label = "WARNING: ";
		at = "     At: ";
		color = FOREGROUND_RED | FOREGROUND_GREEN;
	} else if (p_type == ERR_SCRIPT) {
		label = "SCRIPT ERROR: ";
		at = "          At: ";
		color = FOREGROUND_RED | FOREGROUND_BLUE;
	}

	HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
	CONSOLE_SCREEN_BUFFER_INFO info;
	if (!_is_console(h) || !GetConsoleScreenBufferInfo(h, &info)) {
		print("%s%s: %s\n", label, p_function, details);
		print("%s%s:%i\n", at, p_file, p_line);
		return;
	}

	WORD current = info.wAttributes;
	WORD background = current & 0xF0;
	SetConsoleTextAttribute(h, background | color | FOREGROUND_INTENSITY);
	if (p_rationale && p_rationale[0])
		print("%s", label);
	else
		print("%s%s: ", label, p_function);
	SetConsoleTextAttribute(h, current | FOREGROUND_INTENSITY);
	print("%s\n", details);
	SetConsoleTextAttribute(h, background | color);
	print("%s", at);
	SetConsoleTextAttribute(h, current);
	print("%s:%i\n", p_file, p_line);
	SetConsoleTextAttribute(h, current);
}

void OS_Windows::alert(const String &p_alert, const String &p_title) {
	// No window yet: the alert goes to the console.
	print_line("ALERT: " + p_alert);
}

String OS_Windows::get_stdin_string(bool p_block) {
	char buf[1024];
	if (p_block && fgets(buf, sizeof(buf), stdin))
		return String::utf8(buf);
	return String();
}

OS::VideoMode OS_Windows::get_video_mode(int p_screen) const {
	return video_mode;
}

Size2 OS_Windows::get_window_size() const {
	return Size2(video_mode.width, video_mode.height);
}

String OS_Windows::get_executable_path() const {
	wchar_t path[MAX_PATH * 4];
	DWORD len = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
	if (len == 0 || len >= MAX_PATH * 4)
		return OS::get_executable_path();
	return _s(path).replace("\\", "/");
}

Error OS_Windows::execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, int64_t *r_child_id, String *r_pipe, int *r_exitcode) {
	ERR_FAIL_COND_V(p_path.empty(), ERR_INVALID_PARAMETER);

	// The program is started directly (never through cmd.exe), with every
	// argument quoted for the C runtime's parser, so no argument can change
	// what is run.
	String cmdline = quote_command_line_argument(p_path);
	for (const List<String>::Element *E = p_arguments.front(); E; E = E->next())
		cmdline += " " + quote_command_line_argument(E->get());
	if (is_stdout_verbose())
		print_line("running cmdline: " + cmdline);

	bool capture = p_blocking && r_pipe;
	HANDLE read_end = nullptr, write_end = nullptr;
	if (capture) {
		SECURITY_ATTRIBUTES sa;
		sa.nLength = sizeof(sa);
		sa.bInheritHandle = TRUE;
		sa.lpSecurityDescriptor = nullptr;
		bool ok = CreatePipe(&read_end, &write_end, &sa, 0);
		ERR_FAIL_COND_V(!ok, ERR_CANT_OPEN);
		SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
	}

	STARTUPINFOW si;
	ZeroMemory(&si, sizeof(si));
	si.cb = sizeof(si);
	if (capture) {
		si.dwFlags = STARTF_USESTDHANDLES;
		si.hStdOutput = write_end;
		si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
		si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
	}
	PROCESS_INFORMATION pi;
	ZeroMemory(&pi, sizeof(pi));

	Vector<CharType> buffer;
	buffer.resize(cmdline.length() + 1);
	for (int i = 0; i < cmdline.length(); i++)
		buffer.set(i, cmdline[i]);
	buffer.set(cmdline.length(), 0);

	int ret = CreateProcessW(nullptr, reinterpret_cast<wchar_t *>(buffer.ptrw()), nullptr, nullptr, capture ? TRUE : FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si, &pi);
	if (capture)
		CloseHandle(write_end);
	if (ret == 0) {
		if (capture)
			CloseHandle(read_end);
		ERR_FAIL_COND_V(ret == 0, ERR_CANT_FORK);
	}

	if (capture) {
		Vector<char> collected;
		char buf[4096];
		DWORD got = 0;
		while (ReadFile(read_end, buf, sizeof(buf), &got, nullptr) && got > 0) {
			for (DWORD i = 0; i < got; i++)
				collected.push_back(buf[i]);
		}
		CloseHandle(read_end);
		(*r_pipe) += String::utf8(collected.ptr(), collected.size());
	}

	if (p_blocking) {
		WaitForSingleObject(pi.hProcess, INFINITE);
		DWORD code = 0;
		GetExitCodeProcess(pi.hProcess, &code);
		if (r_exitcode)
			*r_exitcode = (int)code;
		if (r_child_id)
			*r_child_id = pi.dwProcessId;
		CloseHandle(pi.hProcess);
		CloseHandle(pi.hThread);
		return OK;
	}

	ProcessInfo *info = memnew(ProcessInfo);
	info->pi = pi;
	(*process_map)[pi.dwProcessId] = info;
	if (r_child_id)
		*r_child_id = pi.dwProcessId;
	return OK;
}

Error OS_Windows::kill(const int64_t &p_pid) {
	ERR_FAIL_COND_V(!process_map->has(p_pid), FAILED);
	ProcessInfo *info = (*process_map)[p_pid];
	process_map->erase(p_pid);
	bool ok = TerminateProcess(info->pi.hProcess, 0);
	CloseHandle(info->pi.hProcess);
	CloseHandle(info->pi.hThread);
	memdelete(info);
	return ok ? OK : FAILED;
}

int OS_Windows::get_process_ID() const {
	return (int)GetCurrentProcessId();
}

Error OS_Windows::shell_open(String p_uri) {
	ShellExecuteW(nullptr, L"open", _w(p_uri), nullptr, nullptr, SW_SHOWNORMAL);
	return OK;
}

Error OS_Windows::set_cwd(const String &p_cwd) {
	if (_wchdir(_w(p_cwd)) != 0)
		return ERR_CANT_OPEN;
	return OK;
}

bool OS_Windows::has_environment(const String &p_var) const {
	return GetEnvironmentVariableW(_w(p_var), nullptr, 0) > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

String OS_Windows::get_environment(const String &p_var) const {
	Vector<CharType> value;
	value.resize(32767);
	DWORD len = GetEnvironmentVariableW(_w(p_var), reinterpret_cast<wchar_t *>(value.ptrw()), 32767);
	if (len == 0 || len >= 32767)
		return String();
	return String(value.ptr(), (int)len);
}

String OS_Windows::get_name() {
	return "Windows";
}

bool OS_Windows::is_joy_known(int p_device) {
	return input ? input->is_joy_mapped(p_device) : false;
}

String OS_Windows::get_joy_guid(int p_device) const {
	return input ? input->get_joy_guid_remapped(p_device) : String();
}

MainLoop *OS_Windows::get_main_loop() const {
	return main_loop;
}

OS::Date OS_Windows::get_date(bool p_utc) const {
	SYSTEMTIME st;
	if (p_utc)
		GetSystemTime(&st);
	else
		GetLocalTime(&st);
	Date d;
	d.year = st.wYear;
	d.month = (Month)st.wMonth;
	d.day = st.wDay;
	d.weekday = (Weekday)st.wDayOfWeek;
	d.dst = false;
	return d;
}

OS::Time OS_Windows::get_time(bool p_utc) const {
	SYSTEMTIME st;
	if (p_utc)
		GetSystemTime(&st);
	else
		GetLocalTime(&st);
	Time t;
	t.hour = st.wHour;
	t.min = st.wMinute;
	t.sec = st.wSecond;
	return t;
}

OS::TimeZoneInfo OS_Windows::get_time_zone_info() const {
	TIME_ZONE_INFORMATION info;
	bool daylight = GetTimeZoneInformation(&info) == TIME_ZONE_ID_DAYLIGHT;
	TimeZoneInfo ret;
	ret.name = _s(daylight ? info.DaylightName : info.StandardName);
	ret.bias = info.Bias;
	return ret;
}

static uint64_t _filetime_100ns() {
	FILETIME ft;
	GetSystemTimeAsFileTime(&ft);
	return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
}

uint64_t OS_Windows::get_unix_time() const {
	return _filetime_100ns() / 10000000ULL - 11644473600ULL;
}

uint64_t OS_Windows::get_system_time_secs() const {
	return _filetime_100ns() / 10000000ULL - 11644473600ULL;
}

void OS_Windows::delay_usec(uint32_t p_usec) const {
	if (p_usec < 1000)
		Sleep(1);
	else
		Sleep(p_usec / 1000);
}

uint64_t OS_Windows::get_ticks_usec() const {
	uint64_t ticks = _raw_ticks() - ticks_start;
	// Whole seconds and the remainder apart, so the product cannot overflow.
	uint64_t seconds = ticks / ticks_per_second;
	uint64_t rest = ticks % ticks_per_second;
	return seconds * 1000000ULL + rest * 1000000ULL / ticks_per_second;
}

bool OS_Windows::can_draw() const {
	return true; // no window, so never minimised
}

void OS_Windows::set_cursor_shape(CursorShape p_shape) {
	ERR_FAIL_INDEX(p_shape, CURSOR_MAX);
}

String OS_Windows::get_locale() const {
	wchar_t name[LOCALE_NAME_MAX_LENGTH];
	if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) <= 0)
		return "en";
	String locale = _s(name).replace("-", "_");
	return locale.empty() ? String("en") : locale;
}

String OS_Windows::get_data_dir() const {
	String name = get_safe_application_name();
	bool shared = true;
	Globals *g = Globals::get_singleton();
	if (g && g->has("application/use_shared_user_dir"))
		shared = bool(g->get("application/use_shared_user_dir"));
	String dir = make_data_dir(has_environment("APPDATA") ? get_environment("APPDATA") : String(), name, shared);
	if (!dir.empty())
		return dir;
	String res = get_resource_dir();
	return res.empty() ? String(".") : res;
}

int OS_Windows::get_processor_count() const {
	SYSTEM_INFO info;
	GetSystemInfo(&info);
	return info.dwNumberOfProcessors > 0 ? (int)info.dwNumberOfProcessors : 1;
}

static volatile LONG quit_requested = 0;

static BOOL WINAPI _console_handler(DWORD p_type) {
	if (p_type == CTRL_C_EVENT || p_type == CTRL_BREAK_EVENT || p_type == CTRL_CLOSE_EVENT) {
		InterlockedExchange(&quit_requested, 1);
		return TRUE;
	}
	return FALSE;
}

void OS_Windows::run() {
	force_quit = false;
	if (!main_loop)
		return;
	quit_requested = 0;
	SetConsoleCtrlHandler(_console_handler, TRUE);

	main_loop->init();
	while (!force_quit) {
		if (quit_requested)
			break;
		if (Main::iteration())
			break;
	}
	main_loop->finish();

	SetConsoleCtrlHandler(_console_handler, FALSE);
}

OS_Windows::OS_Windows() {
}

OS_Windows::~OS_Windows() {
}
