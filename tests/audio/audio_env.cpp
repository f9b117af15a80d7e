/*
 * Builds and ends the software audio server that each audio test runs on, and offers helpers that
 * make samples, run external tools and measure signals. A global test environment first brings up
 * the engine's core and registers its types, once for the whole program. After that each fixture
 * sets up its own offline driver, sample manager and server. Tests pull mixed frames from the
 * driver, take one channel out of them and measure its tone or level.
 */
#include "tests/audio/audio_test.h"

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "modules/register_module_types.h"
#include "platform/linux/os_linux.h"
#include "scene/register_scene_types.h"
#include "servers/register_server_types.h"
#include "tests/harness/run_process.h"

#include <unistd.h>

// A std::string must not be built from a null pointer, so missing data becomes an empty string.
std::string to_std(const String &p_str) {
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

// The rate and format are copied into the driver first, and the driver is the singleton before the
// server is created and initialised. Changing the fixture's fields after this point has no effect
// on the driver.
void AudioServerTest::SetUp() {
	driver.rate = rate;
	driver.format = format;
	driver.init();
	AudioDriverSW::set_singleton(&driver);
	samples = memnew(SampleManagerMallocSW);
	server = memnew(AudioServerSW(samples));
	server->set_mixer_params(interp, fx);
	server->init();
}

// Undoes SetUp in reverse: the server was given the sample manager, so it goes first. The driver
// is a member of the fixture, so the singleton is cleared before it dies with the test.
void AudioServerTest::TearDown() {
	server->finish();
	memdelete(server);
	memdelete(samples);
	AudioDriverSW::set_singleton(nullptr);
}

// p_frames holds single values, not frames: 2000 values in stereo are 1000 frames and 4000 bytes.
RID AudioServerTest::make_sample(const std::vector<int16_t> &p_frames, bool p_stereo, int p_mix_rate) {
	int len = (int)p_frames.size() / (p_stereo ? 2 : 1);
	RID s = server->sample_create(AS::SAMPLE_FORMAT_PCM16, p_stereo, len);
	DVector<uint8_t> data;
	data.resize((int)p_frames.size() * 2);
	{
		// The block ends the write access before the data is handed to the server.
		DVector<uint8_t>::Write w = data.write();
		for (size_t i = 0; i < p_frames.size(); i++) {
			w[i * 2] = p_frames[i] & 0xFF;
			w[i * 2 + 1] = (p_frames[i] >> 8) & 0xFF;
		}
	}
	server->sample_set_data(s, data);
	server->sample_set_mix_rate(s, p_mix_rate);
	return s;
}

RID AudioServerTest::make_sine(double p_freq, int p_frames, int p_mix_rate, double p_amp) {
	std::vector<int16_t> f(p_frames);
	for (int i = 0; i < p_frames; i++)
		f[i] = (int16_t)lrint(32767.0 * p_amp * sin(2 * M_PI * p_freq * i / p_mix_rate));
	return make_sample(f, false, p_mix_rate);
}

// The loop end is exclusive, so the sample's length includes the last frame. The same RID is
// returned, which lets calls be nested.
RID AudioServerTest::loop_whole(RID p_sample) {
	server->sample_set_loop_format(p_sample, AS::SAMPLE_LOOP_FORWARD);
	server->sample_set_loop_begin(p_sample, 0);
	server->sample_set_loop_end(p_sample, server->sample_get_length(p_sample));
	return p_sample;
}

// Dividing by 2^31 maps the lowest 32-bit value to exactly -1 and the highest to just under 1.
std::vector<double> AudioServerTest::channel(const std::vector<int32_t> &p_buf, int p_channels, int p_channel) {
	std::vector<double> out;
	out.reserve(p_buf.size() / p_channels);
	for (size_t i = p_channel; i < p_buf.size(); i += p_channels)
		out.push_back(p_buf[i] / 2147483648.0);
	return out;
}

// The first executable match in PATH order wins. The last folder has no colon after it, so its end
// is the string's size and the next start lies beyond it, which ends the loop: for "/usr/bin:/bin"
// start goes 0, 9, 14 with a size of 13.
std::string find_tool(const std::string &p_name) {
	const char *path = getenv("PATH");
	std::string paths = path ? path : "/usr/bin:/bin";
	size_t start = 0;
	while (start <= paths.size()) {
		size_t end = paths.find(':', start);
		if (end == std::string::npos)
			end = paths.size();
		std::string candidate = paths.substr(start, end - start) + "/" + p_name;
		if (access(candidate.c_str(), X_OK) == 0)
			return candidate;
		start = end + 1;
	}
	return std::string();
}

// Failures are recorded without ending the test, so a caller that needs the tool's output must
// assert the returned value.
bool run_tool(const std::string &p_name, const std::vector<std::string> &p_args, const std::vector<std::string> &p_env) {
	std::string path = find_tool(p_name);
	if (path.empty()) {
		ADD_FAILURE() << p_name << " is not installed (scripts/setup-deps.sh installs it)";
		return false;
	}
	ProcessOptions o;
	o.env_set = p_env;
	ProcessResult r = run_process(path, p_args, o);
	EXPECT_EQ(r.exit_code, 0) << p_name << ": " << r.err;
	return r.exit_code == 0;
}

// Correlates the signal with a cosine and a sine of p_freq. A sine of amplitude A over N values
// gives a sum of length A * N / 2, so the factor 2 / N returns A, exactly when the signal spans
// whole periods. p_x must not be empty, as its size is the divisor.
double tone_amplitude(const std::vector<double> &p_x, double p_freq, double p_rate) {
	double w = 2 * M_PI * p_freq / p_rate;
	double re = 0, im = 0;
	for (size_t i = 0; i < p_x.size(); i++) {
		re += p_x[i] * cos(w * i);
		im -= p_x[i] * sin(w * i);
	}
	return 2.0 * sqrt(re * re + im * im) / p_x.size();
}

// p_to is cut to the signal's size, so the default means up to the end. An empty range gives 0
// instead of dividing by zero, so a check for silence also passes when p_from lies past the end.
double rms(const std::vector<double> &p_x, size_t p_from, size_t p_to) {
	if (p_to > p_x.size())
		p_to = p_x.size();
	double s = 0;
	for (size_t i = p_from; i < p_to; i++)
		s += p_x[i] * p_x[i];
	return p_to > p_from ? sqrt(s / (p_to - p_from)) : 0;
}

// Order matters here: core types come before the globals and the message queue, and these before
// the scene, server and module types. TearDown goes the other way, so types are unregistered while
// the objects made before them still exist. The OS object uses plain new and delete, the other two
// memnew and memdelete, and the pairs must stay matched.
class AudioEnvironment : public ::testing::Environment {
	OS_Linux *os = nullptr;
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;

public:
	void SetUp() override {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
		register_scene_types();
		register_server_types();
		register_module_types();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	void TearDown() override {
		unregister_module_types();
		unregister_server_types();
		unregister_scene_types();
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
	}
};

// The initialiser runs before main, which registers the environment in time for the test run.
// GoogleTest owns the object and deletes it, so nothing here may do so.
static ::testing::Environment *const audio_env = ::testing::AddGlobalTestEnvironment(new AudioEnvironment);
