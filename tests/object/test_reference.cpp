/*
 * Follows reference counts as Ref, RefPtr and Variant holders come and go, and checks what WeakRef
 * and FuncRef answer before and after their object is deleted. Whether an object still exists is
 * asked of ObjectDB by its ObjectID, because a pointer to a deleted object must not be read. The
 * counts expected depend on the scopes in each test: leaving an inner block releases the holders
 * declared in it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "tests/harness/error_capture.h"
#include "tests/object/object_test.h"

TEST(RefCounting, CountsAndDeletion) {
	TMethods *raw = memnew(TMethods);
	ObjectID id = raw->get_instance_ID();
	{
		Ref<TMethods> a = raw;
		EXPECT_EQ(raw->reference_get_count(), 1); // the first Ref takes over the construction count
		{
			Ref<TMethods> b = a;
			EXPECT_EQ(raw->reference_get_count(), 2);
			Ref<Reference> base = b; // conversion to a base keeps counting
			EXPECT_EQ(raw->reference_get_count(), 3);
			a = a; // assigning what it holds does nothing
			EXPECT_EQ(raw->reference_get_count(), 3);
		}
		EXPECT_EQ(raw->reference_get_count(), 1);
		EXPECT_EQ(ObjectDB::get_instance(id), raw);
	}
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST(RefCounting, RefPtrAndVariantHoldCounts) {
	Ref<TMethods> a = memnew(TMethods);
	ObjectID id = a->get_instance_ID();
	{
		RefPtr rp = a.get_ref_ptr();
		EXPECT_EQ(a->reference_get_count(), 2);
		Variant v = a;
		EXPECT_EQ(a->reference_get_count(), 3);
		// This raises the count to 4 and the failed conversion below adds nothing; leaving the
		// block drops back, v and rp, so only a's count of 1 remains.
		Ref<TMethods> back = v;
		EXPECT_EQ(back.ptr(), a.ptr());
		Ref<WeakRef> wrong_class = v; // not a WeakRef: stays null
		EXPECT_TRUE(wrong_class.is_null());
		EXPECT_EQ(rp.get_object(), a.ptr());
	}
	EXPECT_EQ(a->reference_get_count(), 1);
	a.unref();
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST(RefCounting, ZeroCountNeverRises) {
	Ref<TMethods> a = memnew(TMethods);
	TMethods *raw = a.ptr();
	TScriptInstance *si = nullptr;
	Ref<TScript> s = memnew(TScript);
	raw->set_script(s.get_ref_ptr());
	si = static_cast<TScriptInstance *>(raw->get_script_instance());
	// The veto leaves the object allocated at count 0 after a.unref(), so raw can still be queried
	// below and has to be deleted by hand at the end.
	si->keep_alive = true; // the script vetoes the deletion
	a.unref();
	EXPECT_EQ(raw->reference_get_count(), 0);
	EXPECT_FALSE(raw->reference());
	EXPECT_FALSE(raw->init_ref());
	Ref<TMethods> again = raw;
	EXPECT_TRUE(again.is_null());
	EXPECT_FALSE(raw->unreference()); // a surplus release neither wraps nor asks for a second deletion
	EXPECT_EQ(raw->reference_get_count(), 0);
	memdelete(raw);
}

TEST(RefCounting, ConcurrentCopies) {
	Ref<TMethods> a = memnew(TMethods);
	auto worker = [&a]() {
		// Each pass adds two counts and drops both again, while a holds its own throughout, so the
		// workers never bring the count to zero.
		for (int i = 0; i < 20000; i++) {
			Ref<TMethods> c = a;
			Ref<TMethods> d = c;
		}
	};
	std::thread t1(worker), t2(worker);
	t1.join();
	t2.join();
	EXPECT_EQ(a->reference_get_count(), 1);
}

TEST(WeakRefTest, GetRefFollowsTheObject) {
	struct Case {
		bool counted;
	};
	for (Case c : { Case{ true }, Case{ false } }) {
		SCOPED_TRACE(c.counted);
		Ref<WeakRef> w = memnew(WeakRef);
		// The object and the Variant live inside these branches so that both are gone before the
		// last get_ref() in the loop body.
		if (c.counted) {
			Ref<TMethods> m = memnew(TMethods);
			w->set_ref(m);
			Variant v = w->get_ref();
			EXPECT_EQ(v.get_type(), Variant::OBJECT);
			EXPECT_TRUE(v.is_ref());
			EXPECT_EQ(m->reference_get_count(), 2); // the Variant holds a new Ref
		} else {
			TBase *o = memnew(TBase);
			w->set_obj(o);
			Variant v = w->get_ref();
			EXPECT_EQ((Object *)v, o);
			EXPECT_FALSE(v.is_ref());
			memdelete(o);
		}
		EXPECT_EQ(w->get_ref().get_type(), Variant::NIL); // gone
	}
	Ref<WeakRef> empty = memnew(WeakRef);
	EXPECT_EQ(empty->get_ref().get_type(), Variant::NIL);
}

TEST(FuncRefTest, CallsByIdAndReportsAGoneInstance) {
	Ref<FuncRef> f = memnew(FuncRef);
	TTarget *t = memnew(TTarget);
	f->set_instance(t);
	f->set_function("on_two");
	Variant a = 1, b = 2;
	const Variant *args[2] = { &a, &b };
	Variant::CallError ce;
	f->call_func(args, 2, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "on_two(1,2)" }));
	memdelete(t);
	f->call_func(args, 2, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INSTANCE_IS_NULL);
}
