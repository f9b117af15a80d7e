/*
 * Checks how PathRemap chooses a substitute for a resource path: by locale, through the
 * script-bound methods, and from lists in the project settings. The remap table and the current
 * locale belong to singletons that outlive a test, so the fixture empties the table before and
 * after a test and LocaleScope puts the locale back. get_remap() answers for the locale that is
 * current at the call, so entries may be added before or after the locale is set.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/os/os.h"
#include "core/path_remap.h"
#include "core/translation.h"
#include "tests/harness/error_capture.h"
#include "tests/resources/resources_test.h"

namespace {

// Restores the saved locale in the destructor, so a test that leaves early through an ASSERT does
// not pass its locale on.
struct LocaleScope {
	String old;
	explicit LocaleScope(const char *p_locale) {
		old = TranslationServer::get_singleton()->get_locale();
		TranslationServer::get_singleton()->set_locale(p_locale);
	}
	~LocaleScope() { TranslationServer::get_singleton()->set_locale(old); }
};

class PathRemapTest : public ::testing::Test {
protected:
	PathRemap *pr = nullptr;
	void SetUp() override {
		pr = PathRemap::get_singleton();
		ASSERT_NE(pr, nullptr);
		pr->clear_remaps();
	}
	void TearDown() override { pr->clear_remaps(); }
};

} // namespace

TEST_F(PathRemapTest, LocaleFallback) {
	struct Remap {
		const char *from, *to, *locale;
	};
	// An exact locale match wins, then the bare language, then the entry with an empty locale;
	// otherwise the path comes back unchanged. In the sixth case the lookup goes on from its
	// result: a.tst gives a_fr.tst, whose general entry gives a_fr_pc.tst.
	struct Case {
		const char *locale;
		std::vector<Remap> remaps;
		const char *expected;
	} cases[] = {
		{ "fr_CA", { { "res://a.tst", "res://a_fr.tst", "fr" } }, "res://a_fr.tst" },
		{ "fr_CA", { { "res://a.tst", "res://a_fr.tst", "fr" }, { "res://a.tst", "res://a_ca.tst", "fr_CA" } }, "res://a_ca.tst" },
		{ "fr_CA", { { "res://a.tst", "res://a_all.tst", "" }, { "res://a.tst", "res://a_de.tst", "de" } }, "res://a_all.tst" },
		{ "fr", { { "res://a.tst", "res://a_fr_CA.tst", "fr_CA" } }, "res://a.tst" }, // no fallback upwards
		{ "es_AR", { { "res://a.tst", "res://a_es.tst", "es" }, { "res://a.tst", "res://a_all.tst", "" } }, "res://a_es.tst" },
		// The locale's file has a general substitute of its own.
		{ "fr", { { "res://a.tst", "res://a_fr.tst", "fr" }, { "res://a_fr.tst", "res://a_fr_pc.tst", "" } }, "res://a_fr_pc.tst" },
		{ "en", { { "res://b.tst", "res://b2.tst", "" } }, "res://a.tst" }, // no entry
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.locale);
		pr->clear_remaps();
		// Lives for one turn of the loop, so the locale is back before the next case saves it.
		LocaleScope ls(c.locale);
		for (const Remap &r : c.remaps)
			pr->add_remap(r.from, r.to, r.locale);
		EXPECT_EQ(to_std(pr->get_remap("res://a.tst")), c.expected);
	}
}

TEST_F(PathRemapTest, ScriptMethodsAndErase) {
	pr->call("add_remap", String("res://x.tst"), String("res://y.tst"));
	EXPECT_TRUE(bool(pr->call("has_remap", String("res://x.tst"))));
	EXPECT_EQ(String(pr->call("get_remap", String("res://x.tst"))), "res://y.tst");
	pr->call("erase_remap", String("res://x.tst"));
	EXPECT_FALSE(pr->has_remap("res://x.tst"));

	// Erasing a path with no entry is reported, so the capture starts only after the successful
	// erase.
	ErrorCapture ec;
	pr->erase_remap("res://x.tst");
	EXPECT_EQ(ec.last(), "Condition ' !remap.has(p_from) ' is true.");
}

TEST_F(PathRemapTest, LoadRemapsFromSettings) {
	Globals *g = Globals::get_singleton();
	// A flat list of pairs: gen.tst is followed by its substitute gen_all.tst.
	DVector<String> all;
	all.push_back("res://gen.tst");
	all.push_back("res://gen_all.tst");
	all.push_back("res://plat.tst");
	all.push_back("res://plat_all.tst");
	DVector<String> platform;
	platform.push_back("res://plat.tst");
	platform.push_back("res://plat_os.tst");
	Dictionary tr;
	DVector<String> targets;
	// A target is a path, a colon and a locale.
	targets.push_back("res://hello_fr.tst:fr");
	targets.push_back("res://c:/odd.tst:de"); // split at the last ":"
	targets.push_back("no_locale_here");
	tr["res://hello.tst"] = targets;

	String platform_key = "remap/" + OS::get_singleton()->get_name();
	g->set("remap/all", all);
	g->set(platform_key, platform);
	g->set("locale/translation_remaps", tr);
	pr->load_remaps();
	// The settings can go once load_remaps() has run, because the lookups below use the table.
	// Left in place, they would feed a later load_remaps().
	g->clear("remap/all");
	g->clear(platform_key);
	g->clear("locale/translation_remaps");

	LocaleScope ls("de");
	EXPECT_EQ(pr->get_remap("res://gen.tst"), "res://gen_all.tst");
	EXPECT_EQ(pr->get_remap("res://plat.tst"), "res://plat_os.tst"); // the platform list wins
	EXPECT_EQ(pr->get_remap("res://hello.tst"), "res://c:/odd.tst");
	// There is no fr_BE target, so the one for fr applies.
	TranslationServer::get_singleton()->set_locale("fr_BE");
	EXPECT_EQ(pr->get_remap("res://hello.tst"), "res://hello_fr.tst");
}

TEST_F(PathRemapTest, OddRemapListIsRefused) {
	Globals *g = Globals::get_singleton();
	DVector<String> odd;
	odd.push_back("res://one.tst");
	odd.push_back("res://two.tst");
	odd.push_back("res://three.tst");
	g->set("remap/all", odd);
	ErrorCapture ec;
	pr->load_remaps();
	g->clear("remap/all");
	// Three strings do not form pairs, and the list is refused whole: even the complete pair
	// one.tst, two.tst is not added.
	EXPECT_EQ(ec.last(), "Condition ' rlen%2 ' is true.");
	EXPECT_FALSE(pr->has_remap("res://one.tst"));
}
