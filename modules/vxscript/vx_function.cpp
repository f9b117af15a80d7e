/*
 * Checks, rewrites and runs the bytecode of script functions, and suspends and resumes their calls
 * around a yield. `_verify` walks the code once so that the interpreter can trust opcodes, operand
 * indexes and jump targets; `_predecode` then builds `run_code`, a copy of the same length with
 * typed and fused forms, and `_call` dispatches on that copy while reading untouched operands from
 * `code`. Running calls form a per-thread list, through which an instance destroyed during its own
 * call is noticed. A yield copies the frame into a `VXFunctionState`, whose `resume` passes it
 * back to `_call` once.
 */
#include "modules/vxscript/vx_function.h"

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/os/thread.h"
#include "core/variant_internal.h"
#include "modules/vxscript/vx_functions.h"
#include "modules/vxscript/vx_script.h"

#include <stdint.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#if defined(__GNUC__) || defined(__clang__)
#define VX_COMPUTED_GOTO
// `!!` turns any non-zero value into 1, because the builtin compares its argument with the
// expected value itself: a pointer or a count of 8 would otherwise not equal 1.
#define VX_LIKELY(x) __builtin_expect(!!(x), 1)
#define VX_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
// Without the builtin the hints vanish and the plain condition is left, so no code may depend on
// them for its result.
#define VX_LIKELY(x) (x)
#define VX_UNLIKELY(x) (x)
#endif

typedef Variant::CallError CE;

namespace {

// The script calls running on this thread, innermost first. An instance
// destroyed while one of its calls runs clears itself from here, so the call
// stops at the next instruction that needs it instead of reading freed
// memory.
//
// The destroyed instance's script is then held by each of its calls until
// that call ends, so the running code outlives the instance; callers need
// not hold the script themselves around every call (two atomic count changes
// per `_process` call: idle frame of 10,000 scripted nodes 10.5x -> 7.6x the
// native frame).
struct ActiveCall {
	// Null either from the start, in a call made without an instance, or from the moment the
	// instance is destroyed. `_call` keeps `had_instance` beside it to tell the two apart when it
	// words an error.
	VXInstance *instance;
	ActiveCall *prev;
	// Empty unless the instance was destroyed during the call. It is released when the
	// `ActiveCall` goes out of scope, after `_call` has done its last work on the frame.
	Ref<VXScript> held;
};

// Head of the list; the entries themselves are locals of `_call`, so each must be unlinked before
// its frame ends. Calls nest strictly, which is why popping is just restoring `prev`.
thread_local ActiveCall *active_calls = nullptr;
// Raised and lowered by `_call` around the body. Together with the stack floor it decides whether
// another call may start.
thread_local int call_depth = 0;

// The lowest address this thread's script calls may reach: the bottom of the
// native stack plus room for the error report and the native code a call
// makes. Found once per thread; 0 when the stack cannot be measured.
thread_local uintptr_t stack_floor = 1;
// 256 * 1024 is 262144 bytes, 0x40000: a stack whose lowest address is 0x10000000 gets its floor
// at 0x10040000, and script calls stop there while native code can still use what lies below.
const uintptr_t STACK_MARGIN = 256 * 1024;

// Asks the system for the lowest address of the current thread's stack and adds the margin. A
// result of 0 means the query failed; then every frame address lies above the floor and the call
// depth alone limits recursion.
uintptr_t _find_stack_floor() {
	uintptr_t bottom = 0;
#ifdef _WIN32
	// Querying the address of a local finds the memory region of the stack, and `AllocationBase`
	// is the start of the whole reservation, not just of the pages committed so far.
	MEMORY_BASIC_INFORMATION mbi;
	if (VirtualQuery(&mbi, &mbi, sizeof(mbi)))
		bottom = (uintptr_t)mbi.AllocationBase;
#else
	pthread_attr_t attr;
	// The attributes filled in by `pthread_getattr_np` own resources, so they are destroyed
	// whenever that call succeeded, even if reading the stack address from them fails.
	if (pthread_getattr_np(pthread_self(), &attr) == 0) {
		void *addr = nullptr;
		size_t size = 0;
		if (pthread_attr_getstack(&attr, &addr, &size) == 0)
			bottom = (uintptr_t)addr;
		pthread_attr_destroy(&attr);
	}
#endif
	return bottom ? bottom + STACK_MARGIN : 0;
}

// True while the native stack still has room for one more script call.
inline bool _stack_has_room() {
	// The value 1 marks a thread not measured yet. The query returns either 0 or an address plus
	// the margin, so it cannot give 1 back and the measuring happens once.
	if (VX_UNLIKELY(stack_floor == 1))
		stack_floor = _find_stack_floor();
	// The stack grows towards lower addresses, so room is left as long as the current frame is
	// above the floor. The address is that of the frame this code is inlined into, or of its own.
	return (uintptr_t)__builtin_frame_address(0) > stack_floor;
}

// The name is made on the first call and then shared. The call instruction compares method names
// with it so that `free` goes through the Variant call instead of the direct script path.
const StringName &free_name_get() {
	static const StaticStringName n("free");
	return n.get();
}

// Frames up to these sizes live on the native stack, larger ones on the heap.
const int MAX_INLINE_STACK = 24;
// Compared with `_call_size`, the number of argument pointers a function's instructions need at
// most. `_call` uses the same comparison when it frees the array, so both places must keep using
// this constant.
const int MAX_INLINE_ARGS = 12;

// Type name for error messages. An object value whose pointer is null reads "null instance", which
// tells the script writer more than "Object" would.
String _get_var_type(const Variant *p_var) {
	if (p_var->get_type() == Variant::OBJECT) {
		Object *o = VariantAccess::object(*p_var);
		return o ? String("Object") : String("null instance");
	}
	return Variant::get_type_name(p_var->get_type());
}

// Turns a call error into the text shown to the script writer. `p_where` is a ready phrase such as
// "function 'f' in base 'Array'", and the argument pointers serve to name the type that was
// passed.
String _get_call_error(const CE &p_err, const String &p_where, const Variant **p_argptrs, int p_argcount) {
	switch (p_err.error) {
		case CE::CALL_INVALID_ARGUMENT: {
			// The index is checked against the arguments before it is used, and "Nil" stands in
			// when it does not fit. Arguments count from 0 here and from 1 in the text: an index
			// of 1 is reported as argument 2.
			int errorarg = p_err.argument;
			String from = (errorarg >= 0 && errorarg < p_argcount && p_argptrs) ? Variant::get_type_name(p_argptrs[errorarg]->get_type()) : String("Nil");
			return "Invalid type in " + p_where + ". Cannot convert argument " + itos(errorarg + 1) + " from " + from + " to " + Variant::get_type_name(p_err.expected) + ".";
		}
		// For a wrong count, `argument` holds the number expected and not an index. A function
		// with three parameters, one of them defaulted, called with one argument sets it to 2,
		// giving "Expected 2 arguments."
		case CE::CALL_TOO_MANY_ARGUMENTS:
		case CE::CALL_TOO_FEW_ARGUMENTS:
			return "Invalid call to " + p_where + ". Expected " + itos(p_err.argument) + " arguments.";
		case CE::CALL_INVALID_METHOD:
			return "Invalid call. Nonexistent " + p_where + ".";
		case CE::CALL_INSTANCE_IS_NULL:
			return "Attempt to call " + p_where + " on a null instance.";
		default:
			break;
	}
	return "Bug, call error: #" + itos(p_err.error);
}

// Quotes the index when it has a text form, as in 'speed', and otherwise names its type, so that
// the message does not end in a pair of empty quotes.
String _index_text(const Variant *p_index) {
	String s = *p_index;
	if (s != "")
		return "'" + s + "'";
	return "of type '" + _get_var_type(p_index) + "'";
}

// `_call` reports frames to the debugger on this thread only; calls on other threads run without
// debugger bookkeeping.
bool _is_main_thread() {
	return Thread::get_caller_ID() == Thread::get_main_ID();
}

} // namespace

// Walks the whole list rather than stopping at the first match, since an instance may have several
// nested calls running, as when a method calls another one on self. Each of them loses the pointer
// and takes its own reference to the script. The script must still be set on the instance when
// this is called, and only calls of the current thread are reached.
void vx_function_instance_destroyed(VXInstance *p_instance) {
	for (ActiveCall *c = active_calls; c; c = c->prev) {
		if (c->instance == p_instance) {
			c->instance = nullptr;
			c->held = p_instance->script;
		}
	}
}

// Slow path of address resolution, for whatever the GET_VARIANT_PTR macro does not settle inline.
// The low `ADDR_BITS` bits of a word are an index and the bits above them the kind of place it
// refers to. Returns null with `r_error` filled in on failure; the pointer returned otherwise
// belongs to the frame, the instance, a script or the language and must not be freed.
Variant *VXFunction::_get_variant(int p_address, VXInstance *p_instance, bool p_had_instance, VXScript *p_class, Variant &p_self, Variant *p_stack, Variant &p_nil, String &r_error) const {
	int address = p_address & ADDR_MASK;
	// The cast to unsigned keeps a word with its top bit set from shifting in ones and yielding a
	// wrong kind.
	switch ((unsigned int)p_address >> ADDR_BITS) {
		case ADDR_TYPE_STACK:
		case ADDR_TYPE_STACK_VARIABLE:
			return &p_stack[address];
		case ADDR_TYPE_LOCAL_CONSTANT:
			return const_cast<Variant *>(&constants[address]);
		case ADDR_TYPE_MEMBER:
			if (VX_UNLIKELY(!p_instance)) {
				r_error = p_had_instance ? "Instance was freed during its own call." : "Cannot access member without instance.";
				return nullptr;
			}
			// `_verify` checked the index against the member count it was given when the function
			// was built, but the instance at hand may hold fewer members, so its own size is
			// looked at here.
			if (VX_UNLIKELY(address >= p_instance->members.size())) {
				r_error = "Index address out of size (members).";
				return nullptr;
			}
			return &p_instance->members.ptrw()[address];
		case ADDR_TYPE_SELF:
			if (VX_UNLIKELY(!p_instance)) {
				r_error = p_had_instance ? "Instance was freed during its own call." : "Cannot access self without instance.";
				return nullptr;
			}
			// The self value is made on first use and then kept for the rest of the call. A
			// counted owner is wrapped in a Ref so that the Variant takes part in its reference
			// count; other owners are stored as a plain object pointer.
			if (p_self.get_type() == Variant::NIL) {
				if (p_instance->base_ref)
					p_self = Ref<Reference>(static_cast<Reference *>(p_instance->owner));
				else
					p_self = Variant(p_instance->owner);
			}
			return &p_self;
		case ADDR_TYPE_CLASS:
			return &p_class->self_variant;
		// Looks the name up in the class and its bases first, then in the enclosing class and its
		// bases, and so on outwards. A constant inherited by an inner class therefore hides one of
		// the same name in the class around it.
		case ADDR_TYPE_CLASS_CONSTANT: {
			const StringName &sn = global_names[address];
			for (VXScript *o = p_class; o; o = o->_owner) {
				for (VXScript *s = o; s; s = s->_base) {
					Variant *c = s->constants.getptr(sn);
					if (c)
						return c;
				}
			}
			r_error = "Method/Function Failed, returning: __null";
			return nullptr;
		}
		// Read from the language at run time, so the size is checked again here: the array is not
		// part of the function and may differ from the count `_verify` saw.
		case ADDR_TYPE_GLOBAL: {
			VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
			if (VX_UNLIKELY(!lang || address >= lang->get_global_array_size())) {
				r_error = "Index address out of size (VXScriptLanguage::get_singleton()->get_global_array_size()).";
				return nullptr;
			}
			return const_cast<Variant *>(&lang->get_global_array()[address]);
		}
		// Reset at each use, so a value written through an earlier pointer cannot show up as nil
		// later. All nil operands of one instruction share this single Variant.
		case ADDR_TYPE_NIL:
			p_nil = Variant();
			return &p_nil;
	}
	r_error = "Method/Function Failed, returning: __null";
	return nullptr;
}

// Depth on the calling thread; calls running on other threads are not included.
int VXFunction::get_call_depth() {
	return call_depth;
}

Variant VXFunction::get_constant(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, constants.size(), Variant());
	return constants[p_idx];
}

StringName VXFunction::get_global_name(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, global_names.size(), StringName());
	return global_names[p_idx];
}

// Gives the code position stored for a number of missing arguments. An index out of range gives
// -1, which cannot be mistaken for a position because `_verify` accepts none below 0.
int VXFunction::get_default_argument_addr(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, default_arguments.size(), -1);
	return default_arguments[p_idx];
}

namespace {

// Counts every function made or freed. A call site's cached look-up is valid
// while the count is the one it was made at: a script's functions (and so
// what a name resolves to on it) only change by making and freeing functions,
// and every compile of a class makes at least its `_init`, so a script
// reloaded, or freed and another made at the same address, moves it on.
uint32_t function_epoch = 0;

// Callers must read the epoch before they look a function up. If a function is made or freed
// during the look-up, the entry is then stored under the old count and will not match later.
inline uint32_t _epoch() {
	return __atomic_load_n(&function_epoch, __ATOMIC_ACQUIRE);
}

// True for the kinds a slot word can express: both sorts of stack slot and local constants. These
// need no instance, class or language to resolve, which is what lets the run-time forms skip the
// checks.
inline bool _is_slot_addr(int p_addr) {
	unsigned int k = (unsigned int)p_addr >> VXFunction::ADDR_BITS;
	return k == VXFunction::ADDR_TYPE_STACK || k == VXFunction::ADDR_TYPE_STACK_VARIABLE || k == VXFunction::ADDR_TYPE_LOCAL_CONSTANT;
}

// The two stack kinds share one index space. They differ in meaning: the interpreter treats values
// in `ADDR_TYPE_STACK` slots as temporaries that may be moved away after one read, while
// `ADDR_TYPE_STACK_VARIABLE` slots are locals and keep theirs.
inline bool _is_stack_addr(int p_addr) {
	unsigned int k = (unsigned int)p_addr >> VXFunction::ADDR_BITS;
	return k == VXFunction::ADDR_TYPE_STACK || k == VXFunction::ADDR_TYPE_STACK_VARIABLE;
}

// Moves p_src into p_dst, leaving p_src empty: a Variant's bytes may be
// relocated with memcpy (the containers move them so), which spares the
// reference count round trip of a copy and a release.
inline void _move_variant(Variant &p_dst, Variant &p_src) {
	// Moving a value onto itself has to stop here, as the next step would destroy it and then copy
	// the remains.
	if (&p_dst == &p_src)
		return;
	p_dst.~Variant();
	memcpy((void *)&p_dst, (const void *)&p_src, sizeof(Variant));
	// The source bytes now belong to `p_dst`. Making a fresh nil in their place, without running a
	// destructor on them, keeps the value from being released twice and leaves a slot the frame
	// can destroy as usual.
	memnew_placement(&p_src, Variant);
}

// The slot word of a stack or local constant address.
inline int _slot_word(int p_addr) {
	// A stack index is its own slot word, while a constant gets a 1 above `SLOT_CONSTANT_SHIFT`.
	// Stack slot 3 gives plain 3, constant 3 gives (1 << SLOT_CONSTANT_SHIFT) | 3, and `_call`
	// uses the upper part to choose between its two base pointers.
	int idx = p_addr & VXFunction::ADDR_MASK;
	if (((unsigned int)p_addr >> VXFunction::ADDR_BITS) == VXFunction::ADDR_TYPE_LOCAL_CONSTANT)
		return (1 << VXFunction::SLOT_CONSTANT_SHIFT) | idx;
	return idx;
}

} // namespace

// Threads may run the same call site at once. An entry is written by one
// thread at a time (the one that makes seq odd; another one meanwhile just
// does not store its look-up) and is used only when seq was the same even
// number before and after reading it, so a look-up never mixes two entries.
bool VXFunction::CallCache::lookup(VXScript *p_script, uint32_t p_epoch, VXFunction *&r_function) const {
	// An odd number means a store is in progress. The reader does not wait: it reports a miss, and
	// the caller does the ordinary look-up instead.
	uint32_t s1 = __atomic_load_n(&seq, __ATOMIC_ACQUIRE);
	if (s1 & 1)
		return false;
	VXScript *s = __atomic_load_n(&script, __ATOMIC_RELAXED);
	VXFunction *f = __atomic_load_n(&function, __ATOMIC_RELAXED);
	uint32_t e = __atomic_load_n(&epoch, __ATOMIC_RELAXED);
	__atomic_thread_fence(__ATOMIC_ACQUIRE);
	if (__atomic_load_n(&seq, __ATOMIC_RELAXED) != s1 || s != p_script || e != p_epoch)
		return false;
	// May be null. That a script has no function of this name is remembered too, and the call then
	// goes on to the general path without searching again.
	r_function = f;
	return true;
}

// Claims the entry by moving `seq` from even to odd, writes the fields and makes it even again: 4
// becomes 5, then 6. A reader that began at 4 sees another number at the end and drops what it
// read.
void VXFunction::CallCache::store(VXScript *p_script, uint32_t p_epoch, VXFunction *p_function) {
	uint32_t s1 = __atomic_load_n(&seq, __ATOMIC_RELAXED);
	// Losing the race, or finding a store under way, just leaves the entry to the other thread.
	// The cost is one more look-up at a later call.
	if ((s1 & 1) || !__atomic_compare_exchange_n(&seq, &s1, s1 + 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
		return;
	__atomic_store_n(&script, p_script, __ATOMIC_RELAXED);
	__atomic_store_n(&function, p_function, __ATOMIC_RELAXED);
	__atomic_store_n(&epoch, p_epoch, __ATOMIC_RELAXED);
	__atomic_store_n(&seq, s1 + 2, __ATOMIC_RELEASE);
}

// Making a function moves the epoch on, which invalidates the look-ups cached at all call sites at
// once, whatever script they belong to.
VXFunction::VXFunction() {
	__atomic_add_fetch(&function_epoch, 1, __ATOMIC_ACQ_REL);
}

// Builds run_code from code, which _verify has checked. Only instructions
// whose value operands are all stack slots or local constants (and whose
// results go to the stack) are rewritten; members, self, globals and the rest
// keep the general path.
void VXFunction::_predecode() {
	// Starts as an exact copy, so an instruction that is not rewritten runs from its original
	// words. Rewriting keeps lengths and positions, which is why jump targets and line positions
	// hold for both arrays.
	run_code = code;
	// The caches are indexed by call site in this very code, so those of an earlier build are
	// dropped before sites are numbered again.
	if (call_cache) {
		memdelete_arr(call_cache);
		call_cache = nullptr;
	}
	call_cache_count = 0;
	int *rc = run_code.ptrw();
	const int *c = code.ptr();
	int size = _code_size;
	int sites = 0;
	int ip = 0;
	while (ip < size) {
		// Lengths are taken from `code`, because the run-time forms written into `run_code` have
		// no entry in `get_instruction_size`.
		int len = get_instruction_size(c, ip, size);
		if (!len)
			break;
		const int *o = c + ip + 1;
		int *r = rc + ip + 1;
		// the run-time form p_run, its first p_count operands as slot words
		auto rewrite = [&](int p_run, int p_count) {
			// Writes the run-time opcode and turns the leading operands into slot words. Operands
			// beyond `p_count`, such as a jump target, keep the value copied from `code`.
			rc[ip] = p_run;
			for (int i = 0; i < p_count; i++)
				r[i] = _slot_word(o[i]);
		};
		switch (c[ip]) {
			case OPCODE_OPERATOR: {
				// A member as left operand is accepted in one case: `member op= x`, compiled as
				// the operator into a temporary followed by an ASSIGN from that temporary to the
				// same member. Other operators on members stay on the general path.
				bool member_target = ((unsigned int)o[1] >> ADDR_BITS) == ADDR_TYPE_MEMBER && (o[0] == Variant::OP_ADD || o[0] == Variant::OP_SUBTRACT || o[0] == Variant::OP_MULTIPLY) &&
						((unsigned int)o[3] >> ADDR_BITS) == ADDR_TYPE_STACK &&
						ip + 5 < size && c[ip + 5] == OPCODE_ASSIGN && c[ip + 6] == o[1] && c[ip + 7] == o[3];
				// The result must be a stack slot because the rewritten forms write to `stack`
				// plus the word directly.
				if ((!_is_slot_addr(o[1]) && !member_target) || !_is_slot_addr(o[2]) || !_is_stack_addr(o[3]))
					break;
				int run = RUN_OPERATOR;
				int fused = -1;
				// Comparisons have a second, fused form that includes the conditional jump.
				// Operators without a typed form become RUN_OPERATOR, which saves resolving the
				// addresses but computes like the general one.
				switch (o[0]) {
					case Variant::OP_ADD: run = RUN_ADD; break;
					case Variant::OP_SUBTRACT: run = RUN_SUBTRACT; break;
					case Variant::OP_MULTIPLY: run = RUN_MULTIPLY; break;
					case Variant::OP_DIVIDE: run = RUN_DIVIDE; break;
					case Variant::OP_MODULE: run = RUN_MODULE; break;
					case Variant::OP_BIT_AND: run = RUN_BIT_AND; break;
					case Variant::OP_LESS: run = RUN_LESS; fused = RUN_LESS_JUMP_IF_NOT; break;
					case Variant::OP_LESS_EQUAL: run = RUN_LESS_EQUAL; fused = RUN_LESS_EQUAL_JUMP_IF_NOT; break;
					case Variant::OP_GREATER: run = RUN_GREATER; fused = RUN_GREATER_JUMP_IF_NOT; break;
					case Variant::OP_GREATER_EQUAL: run = RUN_GREATER_EQUAL; fused = RUN_GREATER_EQUAL_JUMP_IF_NOT; break;
					case Variant::OP_EQUAL: run = RUN_EQUAL; fused = RUN_EQUAL_JUMP_IF_NOT; break;
					case Variant::OP_NOT_EQUAL: run = RUN_NOT_EQUAL; fused = RUN_NOT_EQUAL_JUMP_IF_NOT; break;
					default: break;
				}
				// the jump that follows stays in place for whatever jumps to it
				if (fused >= 0 && ip + 5 < size && c[ip + 5] == OPCODE_JUMP_IF_NOT && c[ip + 6] == o[3])
					run = fused;
				// The operator number in the first operand is left alone. When a typed form meets
				// types it does not handle, it jumps to the general operator code, which reads
				// that number and the original operands from `code`.
				rc[ip] = run;
				r[1] = _slot_word(o[1]);
				r[2] = _slot_word(o[2]);
				r[3] = _slot_word(o[3]);
				// `v op= x`: the result (a temporary) is stored back in v by
				// the ASSIGN that follows and not read again
				if ((run == RUN_ADD || run == RUN_SUBTRACT || run == RUN_MULTIPLY) && ((unsigned int)o[3] >> ADDR_BITS) == ADDR_TYPE_STACK &&
						ip + 5 < size && c[ip + 5] == OPCODE_ASSIGN && c[ip + 6] == o[1] && c[ip + 7] == o[3]) {
					// The target must be a local or a member. For a plain temporary the pair is
					// not fused, and operator and ASSIGN run one after the other.
					unsigned int k = (unsigned int)o[1] >> ADDR_BITS;
					if (k == ADDR_TYPE_STACK_VARIABLE || k == ADDR_TYPE_MEMBER) {
						// The fused form advances 8 words, the operator's 5 and the ASSIGN's 3,
						// and does not write the temporary. If it has to fall back, the general
						// operator fills the temporary, advances 5, and the ASSIGN still in place
						// finishes the work.
						rc[ip] = run == RUN_ADD ? RUN_ADD_ASSIGN : (run == RUN_SUBTRACT ? RUN_SUBTRACT_ASSIGN : RUN_MULTIPLY_ASSIGN);
						r[1] = k == ADDR_TYPE_MEMBER ? (SLOT_MEMBER << SLOT_CONSTANT_SHIFT) | (o[1] & ADDR_MASK) : (o[1] & ADDR_MASK);
					}
				}
			} break;
			case OPCODE_ASSIGN:
				if (_is_stack_addr(o[0]) && _is_slot_addr(o[1]))
					rewrite(RUN_ASSIGN, 2);
				break;
			case OPCODE_GET:
				if (_is_slot_addr(o[0]) && _is_slot_addr(o[1]) && _is_stack_addr(o[2]))
					rewrite(RUN_GET, 3);
				break;
			case OPCODE_SET:
				if (_is_stack_addr(o[0]) && _is_slot_addr(o[1]) && _is_slot_addr(o[2]))
					rewrite(RUN_SET, 3);
				break;
			case OPCODE_JUMP_IF:
			// Only the tested value becomes a slot word; the target in the second operand is a
			// code position and means the same in both arrays.
			case OPCODE_JUMP_IF_NOT:
				if (_is_slot_addr(o[0]))
					rewrite(c[ip] == OPCODE_JUMP_IF ? RUN_JUMP_IF : RUN_JUMP_IF_NOT, 1);
				break;
			case OPCODE_CALL:
			case OPCODE_CALL_RETURN:
				// the name stays in code; run_code holds the site's cache index
				rc[ip] = RUN_CALL;
				// Sites are numbered in code order, and this number replaces the name index in
				// `run_code`. The interpreter must hence take the method name from `code`. Both
				// call opcodes share one run-time form and are told apart there as well.
				r[2] = sites++;
				break;
			case OPCODE_RANGE_NEXT:
				// Counter, remaining count and step are stack slots already by the rules of
				// `_verify`. Only the loop variable can be something else, such as a member, so it
				// alone is tested. Operand 3 is the exit position and is copied unchanged.
				if (_is_stack_addr(o[4])) {
					rc[ip] = RUN_RANGE_NEXT;
					for (int i = 0; i < 5; i++)
						r[i] = i == 3 ? o[i] : _slot_word(o[i]);
				}
				break;
			default:
				break;
		}
		ip += len;
	}
	// Allocated after the walk, when the number of sites is known. A function without call
	// instructions has no cache array.
	if (sites) {
		call_cache = memnew_arr(CallCache, sites);
		call_cache_count = sites;
	}
}

int VXFunction::_line_at(int p_ip) const {
	int line = _initial_line;
	for (int i = 0; i + 1 < lines.size(); i += 2) {
		if (lines[i] > p_ip)
			break;
		line = lines[i + 1];
	}
	return line;
}

// Length of the instruction at p_ip, or 0 when it does not fit the code.
int VXFunction::get_instruction_size(const int *p_code, int p_ip, int p_size) {
	// The first word must lie inside the code before it may be read as an opcode.
	if (p_ip < 0 || p_ip >= p_size)
		return 0;
	int len = 0;
	switch (p_code[p_ip]) {
		case OPCODE_OPERATOR: len = 5; break;
		case OPCODE_EXTENDS_TEST: len = 4; break;
		case OPCODE_SET:
		case OPCODE_GET:
		case OPCODE_SET_NAMED:
		case OPCODE_GET_NAMED: len = 4; break;
		case OPCODE_ASSIGN: len = 3; break;
		case OPCODE_ASSIGN_TRUE:
		case OPCODE_ASSIGN_FALSE: len = 2; break;
		case OPCODE_CONSTRUCT:
		case OPCODE_CALL_BUILT_IN:
		case OPCODE_CALL_SELF_BASE:
			// The length depends on an argument count stored in the code, so that word must exist
			// and must not be negative. A constructor with two arguments takes 2 + 4 = 6 words:
			// opcode, type, count, two operands and the result.
			if (p_ip + 2 >= p_size || p_code[p_ip + 2] < 0)
				return 0;
			len = p_code[p_ip + 2] + 4;
			break;
		case OPCODE_CONSTRUCT_ARRAY:
			if (p_ip + 1 >= p_size || p_code[p_ip + 1] < 0)
				return 0;
			len = p_code[p_ip + 1] + 3;
			break;
		case OPCODE_CONSTRUCT_DICTIONARY:
			// The upper bound keeps the doubling below within an int. Two pairs take 2 * 2 + 3 = 7
			// words.
			if (p_ip + 1 >= p_size || p_code[p_ip + 1] < 0 || p_code[p_ip + 1] > (1 << 28))
				return 0;
			len = p_code[p_ip + 1] * 2 + 3;
			break;
		case OPCODE_CALL:
		case OPCODE_CALL_RETURN:
			if (p_ip + 1 >= p_size || p_code[p_ip + 1] < 0)
				return 0;
			len = p_code[p_ip + 1] + 5;
			break;
		case OPCODE_YIELD: len = 1; break;
		case OPCODE_YIELD_SIGNAL: len = 3; break;
		case OPCODE_YIELD_RESUME: len = 2; break;
		case OPCODE_JUMP: len = 2; break;
		case OPCODE_JUMP_IF:
		case OPCODE_JUMP_IF_NOT: len = 3; break;
		case OPCODE_JUMP_TO_DEF_ARGUMENT: len = 1; break;
		case OPCODE_RETURN: len = 2; break;
		case OPCODE_ITERATE_BEGIN:
		case OPCODE_ITERATE: len = 5; break;
		case OPCODE_ASSERT: len = 2; break;
		case OPCODE_BREAKPOINT: len = 1; break;
		case OPCODE_LINE: len = 2; break;
		case OPCODE_END: len = 1; break;
		case OPCODE_RANGE_BEGIN: len = 10; break;
		case OPCODE_RANGE_NEXT: len = 6; break;
		// Covers unknown numbers, OPCODE_CALL_SELF and the run-time forms. `_verify` refuses code
		// with such an instruction, so a new opcode needs its length added here first.
		default: return 0;
	}
	// Compared with the space left rather than by adding to `p_ip`, so a huge count in the code
	// cannot overflow the sum.
	if (len <= 0 || len > p_size - p_ip)
		return 0;
	return len;
}

// Checks in two walks: the first splits the code into instructions and marks where each begins,
// the second checks operands against the sizes of this function and against the member and global
// counts given. Two walks are needed because a jump may point forwards to an instruction not seen
// yet. `r_error` is set on failure.
bool VXFunction::_verify(int p_member_count, int p_global_count, String &r_error) const {
	const int *c = code.ptr();
	int size = _code_size;
	if (size == 0)
		return true;
	if (c[size - 1] != OPCODE_END) {
		r_error = "code does not end with OPCODE_END";
		return false;
	}
	// One flag per code position. A jump into the middle of an instruction would run an operand as
	// an opcode, so targets are looked up here.
	Vector<bool> starts;
	starts.resize(size + 1);
	for (int i = 0; i <= size; i++)
		starts.set(i, false);
	int ip = 0;
	while (ip < size) {
		int len = get_instruction_size(c, ip, size);
		if (!len) {
			r_error = "bad instruction at " + itos(ip);
			return false;
		}
		starts.set(ip, true);
		ip += len;
	}
	starts.set(size, true);

	// Accepts a word when its kind is known and its index fits the matching table. Writing is
	// allowed to stack slots and members; constants, globals, self, the class and nil can just be
	// read.
	auto check_addr = [&](int p_addr, bool p_writable) -> bool {
		int kind = (unsigned int)p_addr >> ADDR_BITS;
		int idx = p_addr & ADDR_MASK;
		switch (kind) {
			case ADDR_TYPE_SELF:
			case ADDR_TYPE_CLASS:
			case ADDR_TYPE_NIL:
				return !p_writable && idx == 0;
			case ADDR_TYPE_MEMBER: return idx < p_member_count;
			case ADDR_TYPE_CLASS_CONSTANT: return !p_writable && idx < _global_names_count;
			case ADDR_TYPE_LOCAL_CONSTANT: return !p_writable && idx < _constant_count;
			case ADDR_TYPE_STACK:
			case ADDR_TYPE_STACK_VARIABLE: return idx < _stack_size;
			case ADDR_TYPE_GLOBAL: return !p_writable && idx < p_global_count;
			default: return false;
		}
	};
	// A target must be in range and the start of an instruction as found by the first walk.
	auto check_jump = [&](int p_to) -> bool {
		return p_to >= 0 && p_to <= size && starts[p_to];
	};
	// Asked of most results in addition to being writable: the interpreter's run-time forms
	// address them as plain stack indexes, and a member would be refused here.
	auto is_stack = [](int p_addr) -> bool {
		int kind = (unsigned int)p_addr >> ADDR_BITS;
		return kind == ADDR_TYPE_STACK || kind == ADDR_TYPE_STACK_VARIABLE;
	};

	// These positions are jumped to by JUMP_TO_DEF_ARGUMENT and so obey the same rule as written
	// jumps.
	for (int i = 0; i < default_arguments.size(); i++) {
		if (!check_jump(default_arguments[i])) {
			r_error = "bad default argument position";
			return false;
		}
	}

	ip = 0;
	bool ok = true;
	while (ip < size && ok) {
		int len = get_instruction_size(c, ip, size);
		// Operands without the opcode: `o[0]` is the word at `ip + 1`. The interpreter counts from
		// `ip` instead, so its operand 2 is `o[1]` here.
		const int *o = c + ip + 1;
		switch (c[ip]) {
			case OPCODE_OPERATOR:
				ok = o[0] >= 0 && o[0] < Variant::OP_MAX && check_addr(o[1], false) && check_addr(o[2], false) && check_addr(o[3], true) && is_stack(o[3]);
				break;
			case OPCODE_EXTENDS_TEST:
				ok = check_addr(o[0], false) && check_addr(o[1], false) && check_addr(o[2], true) && is_stack(o[2]);
				break;
			case OPCODE_SET:
				// All three are checked for reading alone, since the first is the base whose
				// element is set; self, for example, is accepted there.
				ok = check_addr(o[0], false) && check_addr(o[1], false) && check_addr(o[2], false);
				break;
			case OPCODE_GET:
				ok = check_addr(o[0], false) && check_addr(o[1], false) && check_addr(o[2], true) && is_stack(o[2]);
				break;
			case OPCODE_SET_NAMED:
				ok = check_addr(o[0], false) && o[1] >= 0 && o[1] < _global_names_count && check_addr(o[2], false);
				break;
			case OPCODE_GET_NAMED:
				ok = check_addr(o[0], false) && o[1] >= 0 && o[1] < _global_names_count && check_addr(o[2], true) && is_stack(o[2]);
				break;
			case OPCODE_ASSIGN:
				// The target may be a member as well as a stack slot, unlike the results of
				// operators and calls.
				ok = check_addr(o[0], true) && check_addr(o[1], false);
				break;
			case OPCODE_ASSIGN_TRUE:
			case OPCODE_ASSIGN_FALSE:
				ok = check_addr(o[0], true);
				break;
			case OPCODE_CONSTRUCT: {
				// Argument pointers are collected in an array of `_call_size` entries, so a larger
				// count would write past its end. Array and dictionary literals need no such
				// bound, as they read their operands one at a time.
				ok = o[0] >= 0 && o[0] < Variant::VARIANT_MAX && o[1] <= _call_size;
				for (int i = 0; ok && i < o[1]; i++)
					ok = check_addr(o[2 + i], false);
				ok = ok && check_addr(o[2 + o[1]], true) && is_stack(o[2 + o[1]]);
			} break;
			case OPCODE_CONSTRUCT_ARRAY: {
				for (int i = 0; ok && i < o[0]; i++)
					ok = check_addr(o[1 + i], false);
				ok = ok && check_addr(o[1 + o[0]], true) && is_stack(o[1 + o[0]]);
			} break;
			case OPCODE_CONSTRUCT_DICTIONARY: {
				for (int i = 0; ok && i < o[0] * 2; i++)
					ok = check_addr(o[1 + i], false);
				ok = ok && check_addr(o[1 + o[0] * 2], true) && is_stack(o[1 + o[0] * 2]);
			} break;
			case OPCODE_CALL:
			case OPCODE_CALL_RETURN: {
				// Layout is count, base, name, the arguments and the result. With two arguments
				// the result word is `o[5]` and the instruction is 7 words long.
				ok = o[0] <= _call_size && check_addr(o[1], false) && o[2] >= 0 && o[2] < _global_names_count;
				for (int i = 0; ok && i < o[0]; i++)
					ok = check_addr(o[3 + i], false);
				ok = ok && check_addr(o[3 + o[0]], true) && is_stack(o[3 + o[0]]);
			} break;
			case OPCODE_CALL_BUILT_IN: {
				// an index outside the table is reported when the call runs
				ok = o[1] <= _call_size;
				for (int i = 0; ok && i < o[1]; i++)
					ok = check_addr(o[2 + i], false);
				ok = ok && check_addr(o[2 + o[1]], true) && is_stack(o[2 + o[1]]);
			} break;
			case OPCODE_CALL_SELF_BASE: {
				ok = o[0] >= 0 && o[0] < _global_names_count && o[1] <= _call_size;
				for (int i = 0; ok && i < o[1]; i++)
					ok = check_addr(o[2 + i], false);
				ok = ok && check_addr(o[2 + o[1]], true) && is_stack(o[2 + o[1]]);
			} break;
			case OPCODE_YIELD:
				// A suspended call stores the position after the yield and continues there.
				// Requiring YIELD_RESUME at that place ensures that the resumed code takes the
				// passed value first.
				ok = ip + 1 < size && c[ip + 1] == OPCODE_YIELD_RESUME;
				break;
			case OPCODE_YIELD_SIGNAL:
				ok = check_addr(o[0], false) && check_addr(o[1], false) && ip + 3 < size && c[ip + 3] == OPCODE_YIELD_RESUME;
				break;
			case OPCODE_YIELD_RESUME:
				ok = check_addr(o[0], true) && is_stack(o[0]);
				break;
			case OPCODE_JUMP:
				ok = check_jump(o[0]);
				break;
			case OPCODE_JUMP_IF:
			case OPCODE_JUMP_IF_NOT:
				ok = check_addr(o[0], false) && check_jump(o[1]);
				break;
			case OPCODE_JUMP_TO_DEF_ARGUMENT:
				// Just the presence of a table is checked; which entry is taken depends on the
				// number of arguments and is checked when the instruction runs.
				ok = default_arguments.size() > 0;
				break;
			case OPCODE_RETURN:
			case OPCODE_ASSERT:
				ok = check_addr(o[0], false);
				break;
			case OPCODE_ITERATE_BEGIN:
			case OPCODE_ITERATE:
				// Counter and container live on the stack for the whole loop, while the loop
				// variable may also be a member.
				ok = check_addr(o[0], true) && is_stack(o[0]) && check_addr(o[1], true) && is_stack(o[1]) && check_jump(o[2]) && check_addr(o[3], true);
				break;
			case OPCODE_RANGE_BEGIN:
				// The argument count decides which of the three value words are read at run time,
				// yet all three must be valid addresses.
				ok = o[0] >= 1 && o[0] <= 3 && check_addr(o[1], false) && check_addr(o[2], false) && check_addr(o[3], false) &&
						is_stack(o[4]) && check_addr(o[4], true) && is_stack(o[5]) && check_addr(o[5], true) && is_stack(o[6]) && check_addr(o[6], true) && check_jump(o[7]) && check_addr(o[8], true);
				break;
			case OPCODE_RANGE_NEXT:
				ok = is_stack(o[0]) && check_addr(o[0], true) && is_stack(o[1]) && check_addr(o[1], true) && is_stack(o[2]) && check_addr(o[2], true) && check_jump(o[3]) && check_addr(o[4], true);
				break;
			// LINE, BREAKPOINT and END get here; they have no address or jump operand.
			default:
				break;
		}
		if (!ok)
			r_error = "bad operand at " + itos(ip);
		ip += len;
	}
	return ok;
}

// Runs the function as a new call, or continues a suspended one when `p_state` is given.
// `p_owner_held` says the caller keeps a counted owner referenced until the call returns, and bit
// i of `p_move_args` lets the call take the value out of argument i instead of copying it.
// `r_error` reports wrong argument counts; a script error in the body is printed or shown by the
// debugger and gives nil with CALL_OK.
Variant VXFunction::_call(VXInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_error, CallState *p_state, bool p_owner_held, uint32_t p_move_args) {
	r_error.error = CE::CALL_OK;
	// A function without code returns nil before its arguments are even counted.
	if (VX_UNLIKELY(!_code_size))
		return Variant();

	VXScriptLanguage *lang = VXScriptLanguage::get_singleton();

	int defarg = 0;
	// A resumed call got its arguments when it first started, so the counts are checked for new
	// calls alone.
	if (!p_state) {
		if (p_argcount > argument_count) {
			r_error.error = CE::CALL_TOO_MANY_ARGUMENTS;
			r_error.argument = argument_count;
			return Variant();
		}
		if (p_argcount < argument_count - _default_arg_count) {
			r_error.error = CE::CALL_TOO_FEW_ARGUMENTS;
			r_error.argument = argument_count - _default_arg_count;
			return Variant();
		}
		// Number of arguments left out, used later to pick the code that fills in defaults. With
		// three parameters and two arguments it is 1, so the jump goes to `default_arguments[1]`.
		defarg = argument_count - p_argcount;
	}

	String err_text;
	int ip = 0;
	int line = _initial_line;
	int last_opcode = -1;
	Variant retvalue;
	Variant self;
	Ref<Reference> held_self;
	VXScript *_class;
	int max_depth = lang ? lang->get_max_call_stack() : 1024;
	bool debugging = false;

	// The call depth is counted on every call: past the limit the call
	// stops with a script error instead of overflowing the native stack.
	// (and the native stack must hold the call, whatever the limit says)
	if (VX_UNLIKELY(call_depth >= max_depth || !_stack_has_room())) {
		// Nothing has been set up yet, so this branch reports and returns directly instead of
		// going through the common exit, which would undo steps not taken.
		VXScript *s = p_state ? p_state->_class : (p_instance ? p_instance->script.ptr() : _script);
		String file = s ? s->get_script_path() : String();
		if (file == "")
			file = "<built-in>";
		err_text = "Stack overflow (stack size: " + itos(call_depth >= max_depth ? max_depth : call_depth) + "). Check for infinite recursion in your script.";
		if (!lang || !lang->debug_break(err_text, false))
			_err_print_error(String(name).utf8().get_data(), file.utf8().get_data(), line, err_text, ERR_HANDLER_SCRIPT);
		return Variant();
	}

	// Raw bytes, not Variants: the slots are constructed below and destroyed by hand at `exit_ok`.
	// Once they are constructed, every way out of the function has to pass that label.
	alignas(Variant) uint8_t inline_stack[MAX_INLINE_STACK * sizeof(Variant)];
	const Variant *inline_args[MAX_INLINE_ARGS];
	Variant *stack = _stack_size <= MAX_INLINE_STACK ? reinterpret_cast<Variant *>(inline_stack) : reinterpret_cast<Variant *>(memalloc(sizeof(Variant) * _stack_size));
	const Variant **call_args = _call_size <= MAX_INLINE_ARGS ? inline_args : reinterpret_cast<const Variant **>(memalloc(sizeof(Variant *) * (_call_size ? _call_size : 1)));

	ActiveCall active;

	// Restores the saved slots and fills any others with nil. `p_instance` is replaced by the one
	// saved in the state, which `VXFunctionState::resume` has checked before calling.
	if (p_state) {
		int n = MIN(p_state->stack.size(), _stack_size);
		for (int i = 0; i < n; i++)
			memnew_placement(&stack[i], Variant(p_state->stack[i]));
		for (int i = n; i < _stack_size; i++)
			memnew_placement(&stack[i], Variant);
		self = p_state->self;
		_class = p_state->_class;
		p_instance = p_state->instance;
		ip = p_state->ip;
		line = p_state->line;
		defarg = p_state->defarg;
	} else {
		// Arguments land in the first slots in order. A `p_move_args` of 5, binary 101, moves
		// arguments 0 and 2 out of the caller's slots, leaving nil there, and copies argument 1.
		for (int i = 0; i < p_argcount; i++)
			if (p_move_args & (1u << i)) {
				memnew_placement(&stack[i], Variant);
				_move_variant(stack[i], *const_cast<Variant *>(p_args[i]));
			} else {
				memnew_placement(&stack[i], Variant(*p_args[i]));
			}
		// Parameters not passed start as nil until the default argument code assigns them; locals
		// and temporaries begin the same way, so every slot can be assigned and destroyed
		// normally.
		for (int i = p_argcount; i < _stack_size; i++)
			memnew_placement(&stack[i], Variant);
		if (p_instance) {
			// A counted object is held by the call while it runs (a fresh one
			// is initialised by that); its self Variant, like a plain
			// object's, is made when the code first uses it. Holding it in a
			// Ref rather than a Variant saves the RefPtr round trips: method
			// calls 0.90 -> 0.67 s (Release, pinned).
			if (p_instance->base_ref && !p_owner_held)
				held_self = Ref<Reference>(static_cast<Reference *>(p_instance->owner));
			_class = p_instance->script.ptr();
		} else {
			_class = _script;
		}
	}
	active.instance = p_instance;
	// `active.instance` may become null later, so the fact that there was one is kept apart for
	// choosing the error text.
	bool had_instance = p_instance != nullptr;
	// whether this call keeps its counted owner referenced throughout
	bool owner_held = !p_state && (p_owner_held || held_self.is_valid());
	// Linked in before the body starts and unlinked at `exit_ok`. Destroying the instance during
	// the body clears `active.instance` through this list, which is why the instructions read that
	// field and not just `p_instance`.
	active.prev = active_calls;
	active_calls = &active;
	call_depth++;
	if (_script)
		_script->running++;

	// The decision is stored in `debugging`, so entering and leaving stay paired even if a
	// debugger appears or goes away during the call. The addresses of `ip` and `line` are handed
	// over for it to follow the running call.
	if (ScriptDebugger::get_singleton() && lang && _is_main_thread()) {
		debugging = true;
		lang->enter_function(this, p_instance, stack, &ip, &line);
	}

	const int *_code_ptr = code.ptr();
	const Variant *_constants_ptr = constants.ptr();
	const StringName *_global_names_ptr = global_names.ptr();
	Variant nil_value;
	// what dispatch reads (the run-time forms); operands of the forms left
	// as they are come from code
	const int *_run_ptr = run_code.size() == _code_size ? run_code.ptr() : _code_ptr;
	// Indexed by the upper part of a slot word: 0 for the stack, 1 for local constants. A member
	// word as used by the `op=` forms does not fit this table and is resolved by those forms
	// themselves.
	Variant *const _slot_base[2] = { stack, const_cast<Variant *>(_constants_ptr) };

// Set `err_text` before using it. An empty text is reported as an internal error with the opcode
// number.
#define ERROR_EXIT goto exit_error

// Resolves an address word to a Variant pointer, or leaves by the error exit.
#define GET_VARIANT_PTR(m_v, m_code_ofs)                                      \
	Variant *m_v;                                                             \
	{                                                                         \
		int _a = _code_ptr[ip + m_code_ofs];                                  \
		unsigned int _k = (unsigned int)_a >> ADDR_BITS;                      \
		if (VX_LIKELY(_k == ADDR_TYPE_STACK || _k == ADDR_TYPE_STACK_VARIABLE)) \
			m_v = &stack[_a & ADDR_MASK];                                     \
		else if (_k == ADDR_TYPE_LOCAL_CONSTANT)                              \
			m_v = const_cast<Variant *>(&_constants_ptr[_a & ADDR_MASK]);     \
		else if (_k == ADDR_TYPE_MEMBER && active.instance && (_a & ADDR_MASK) < active.instance->members.size()) \
			m_v = &active.instance->members.ptrw()[_a & ADDR_MASK];           \
		else {                                                                \
			m_v = _get_variant(_a, active.instance, had_instance, _class, self, stack, nil_value, err_text); \
			if (VX_UNLIKELY(!m_v))                                            \
				ERROR_EXIT;                                                   \
		}                                                                     \
	}

// Assigns an address word's Variant pointer to an existing variable.
#define SET_VARIANT_PTR(m_v, m_code_ofs) \
	{                                    \
		GET_VARIANT_PTR(_p, m_code_ofs); \
		m_v = _p;                        \
	}

// The Variant of a slot word of run_code (a stack slot or a local constant).
#define SLOT_PTR(m_code_ofs) (_slot_base[(unsigned int)_run_ptr[ip + (m_code_ofs)] >> SLOT_CONSTANT_SHIFT] + (_run_ptr[ip + (m_code_ofs)] & SLOT_INDEX_MASK))

#ifdef VX_COMPUTED_GOTO
	// The position in the table is the opcode value, so the order has to follow the opcode
	// enumeration exactly. The assertion after it notices a missing or extra label, but not two
	// that are swapped.
	static const void *dispatch_table[RUN_MAX] = {
		&&L_OPCODE_OPERATOR,
		&&L_OPCODE_EXTENDS_TEST,
		&&L_OPCODE_SET,
		&&L_OPCODE_GET,
		&&L_OPCODE_SET_NAMED,
		&&L_OPCODE_GET_NAMED,
		&&L_OPCODE_ASSIGN,
		&&L_OPCODE_ASSIGN_TRUE,
		&&L_OPCODE_ASSIGN_FALSE,
		&&L_OPCODE_CONSTRUCT,
		&&L_OPCODE_CONSTRUCT_ARRAY,
		&&L_OPCODE_CONSTRUCT_DICTIONARY,
		&&L_OPCODE_CALL,
		&&L_OPCODE_CALL_RETURN,
		&&L_OPCODE_CALL_BUILT_IN,
		&&L_OPCODE_CALL_SELF,
		&&L_OPCODE_CALL_SELF_BASE,
		&&L_OPCODE_YIELD,
		&&L_OPCODE_YIELD_SIGNAL,
		&&L_OPCODE_YIELD_RESUME,
		&&L_OPCODE_JUMP,
		&&L_OPCODE_JUMP_IF,
		&&L_OPCODE_JUMP_IF_NOT,
		&&L_OPCODE_JUMP_TO_DEF_ARGUMENT,
		&&L_OPCODE_RETURN,
		&&L_OPCODE_ITERATE_BEGIN,
		&&L_OPCODE_ITERATE,
		&&L_OPCODE_ASSERT,
		&&L_OPCODE_BREAKPOINT,
		&&L_OPCODE_LINE,
		&&L_OPCODE_END,
		&&L_OPCODE_RANGE_BEGIN,
		&&L_OPCODE_RANGE_NEXT,
		&&L_RUN_ADD,
		&&L_RUN_SUBTRACT,
		&&L_RUN_MULTIPLY,
		&&L_RUN_LESS,
		&&L_RUN_LESS_EQUAL,
		&&L_RUN_GREATER,
		&&L_RUN_GREATER_EQUAL,
		&&L_RUN_EQUAL,
		&&L_RUN_NOT_EQUAL,
		&&L_RUN_DIVIDE,
		&&L_RUN_MODULE,
		&&L_RUN_BIT_AND,
		&&L_RUN_OPERATOR,
		&&L_RUN_ADD_ASSIGN,
		&&L_RUN_SUBTRACT_ASSIGN,
		&&L_RUN_MULTIPLY_ASSIGN,
		&&L_RUN_LESS_JUMP_IF_NOT,
		&&L_RUN_LESS_EQUAL_JUMP_IF_NOT,
		&&L_RUN_GREATER_JUMP_IF_NOT,
		&&L_RUN_GREATER_EQUAL_JUMP_IF_NOT,
		&&L_RUN_EQUAL_JUMP_IF_NOT,
		&&L_RUN_NOT_EQUAL_JUMP_IF_NOT,
		&&L_RUN_ASSIGN,
		&&L_RUN_GET,
		&&L_RUN_SET,
		&&L_RUN_JUMP_IF,
		&&L_RUN_JUMP_IF_NOT,
		&&L_RUN_CALL,
		&&L_RUN_RANGE_NEXT,
	};
	static_assert(sizeof(dispatch_table) / sizeof(dispatch_table[0]) == RUN_MAX, "one label per opcode");
	// Code was checked when the function was built: every position reached
	// holds a known opcode.
	// Every instruction ends with a plain goto back to the one indirect jump:
	// leaving a block by a plain goto runs the destructors of its locals, an
	// indirect jump out of it would not.
#define VM_DISPATCH() goto vm_dispatch
#define VM_LOOP  \
	vm_dispatch: \
	goto *dispatch_table[_run_ptr[ip]];
// Labels take the place of switch cases; two in a row, as for the rewritten and the original form
// of an instruction, share the code that follows.
#define VM_CASE(m) L_##m:
#define VM_NEXT VM_DISPATCH()
#define VM_LOOP_END
#else
#define VM_LOOP     \
	for (;;) {      \
		switch (_run_ptr[ip]) {
#define VM_CASE(m) case m:
// Continues the interpreter loop, and so may not be used inside a nested `for`, where it would
// continue that one. Inside a nested switch it works as intended.
#define VM_NEXT continue
#define VM_LOOP_END      \
	default:             \
		err_text = "Illegal opcode " + itos(_code_ptr[ip]) + " at address " + itos(ip) + "."; \
		ERROR_EXIT;      \
		}                \
		}
#endif

	VM_LOOP

	// Arithmetic and comparisons on slot operands, typed: ints wrap at 32
	// bits, a real with a real or an int is computed as reals; anything else
	// (and an error) takes the general operator path on the same instruction.
#define RUN_ARITH(m_run, m_op, m_string)                                                       \
	VM_CASE(m_run) {                                                                           \
		const Variant *a = SLOT_PTR(2);                                                        \
		const Variant *b = SLOT_PTR(3);                                                        \
		Variant *dst = stack + _run_ptr[ip + 4];                                               \
		Variant::Type ta = a->get_type();                                                      \
		Variant::Type tb = b->get_type();                                                      \
		if (VX_LIKELY(ta == Variant::INT && tb == Variant::INT)) {                             \
			uint32_t x = (uint32_t)VariantAccess::as_int(*a);                                  \
			uint32_t y = (uint32_t)VariantAccess::as_int(*b);                                  \
			VariantAccess::set_int(*dst, (int32_t)(x m_op y));                                 \
		} else if ((ta == Variant::REAL || ta == Variant::INT) && (tb == Variant::REAL || tb == Variant::INT)) { \
			double x = ta == Variant::REAL ? VariantAccess::as_real(*a) : (double)VariantAccess::as_int(*a); \
			double y = tb == Variant::REAL ? VariantAccess::as_real(*b) : (double)VariantAccess::as_int(*b); \
			VariantAccess::set_real(*dst, x m_op y);                                           \
		} else if (m_string && ta == Variant::STRING && tb == Variant::STRING) {               \
			/* joined straight into dst (which may be an operand: read first) */               \
			String sum = VariantAccess::get<String>(*a) + VariantAccess::get<String>(*b);      \
			if (dst->get_type() == Variant::STRING)                                            \
				VariantAccess::get<String>(*dst) = sum;                                        \
			else                                                                               \
				VariantAccess::emplace<String>(*dst, sum);                                     \
		} else {                                                                               \
			goto vm_operator;                                                                  \
		}                                                                                      \
		ip += 5;                                                                               \
		VM_NEXT;                                                                               \
	}

// m_eq: an equality test, where null against anything but an object (which
// may be a freed one) is decided by the types alone
#define RUN_COMPARE_VALUE(m_op, m_eq)                                                          \
	const Variant *a = SLOT_PTR(2);                                                            \
	const Variant *b = SLOT_PTR(3);                                                            \
	Variant *dst = stack + _run_ptr[ip + 4];                                                   \
	Variant::Type ta = a->get_type();                                                          \
	Variant::Type tb = b->get_type();                                                          \
	bool r;                                                                                    \
	if (VX_LIKELY(ta == Variant::INT && tb == Variant::INT))                                   \
		r = VariantAccess::as_int(*a) m_op VariantAccess::as_int(*b);                          \
	else if ((ta == Variant::REAL || ta == Variant::INT) && (tb == Variant::REAL || tb == Variant::INT)) \
		r = (ta == Variant::REAL ? VariantAccess::as_real(*a) : (double)VariantAccess::as_int(*a)) m_op \
				(tb == Variant::REAL ? VariantAccess::as_real(*b) : (double)VariantAccess::as_int(*b)); \
	else if (m_eq && ((ta == Variant::NIL && tb != Variant::OBJECT) || (tb == Variant::NIL && ta != Variant::OBJECT))) \
		r = (ta == tb) m_op true;                                                              \
	else                                                                                       \
		goto vm_operator;                                                                      \
	VariantAccess::set_bool(*dst, r);

#define RUN_COMPARE(m_run, m_op, m_eq) \
	VM_CASE(m_run) {              \
		RUN_COMPARE_VALUE(m_op, m_eq) \
		ip += 5;                  \
		VM_NEXT;                  \
	}

	// the comparison, then the JUMP_IF_NOT after it (ip + 5) on its result
#define RUN_COMPARE_JUMP(m_run, m_op, m_eq)             \
	VM_CASE(m_run) {                                    \
		RUN_COMPARE_VALUE(m_op, m_eq)                   \
		ip = r ? ip + 8 : _run_ptr[ip + 7];             \
		VM_NEXT;                                        \
	}

	// `v op= x`: v is a local or a member of the running instance
#define RUN_ARITH_ASSIGN(m_run, m_op, m_string)                                                \
	VM_CASE(m_run) {                                                                           \
		int _w = _run_ptr[ip + 2];                                                             \
		Variant *a;                                                                            \
		if (VX_LIKELY(((unsigned int)_w >> SLOT_CONSTANT_SHIFT) == 0))                         \
			a = stack + _w;                                                                    \
		else if (active.instance && (_w & SLOT_INDEX_MASK) < active.instance->members.size())  \
			a = &active.instance->members.ptrw()[_w & SLOT_INDEX_MASK];                        \
		else                                                                                   \
			goto vm_operator;                                                                  \
		const Variant *b = SLOT_PTR(3);                                                        \
		Variant::Type ta = a->get_type();                                                      \
		Variant::Type tb = b->get_type();                                                      \
		if (VX_LIKELY(ta == Variant::INT && tb == Variant::INT)) {                             \
			uint32_t x = (uint32_t)VariantAccess::as_int(*a);                                  \
			uint32_t y = (uint32_t)VariantAccess::as_int(*b);                                  \
			VariantAccess::as_int(*a) = (int32_t)(x m_op y);                                   \
		} else if ((ta == Variant::REAL || ta == Variant::INT) && (tb == Variant::REAL || tb == Variant::INT)) { \
			double x = ta == Variant::REAL ? VariantAccess::as_real(*a) : (double)VariantAccess::as_int(*a); \
			double y = tb == Variant::REAL ? VariantAccess::as_real(*b) : (double)VariantAccess::as_int(*b); \
			VariantAccess::set_real(*a, x m_op y);                                             \
		} else if (m_string && ta == Variant::STRING && tb == Variant::STRING && a != b) {     \
			/* appended in place: no copy of what is already there */                          \
			VariantAccess::get<String>(*a) += VariantAccess::get<String>(*b);                  \
		} else {                                                                               \
			goto vm_operator;                                                                  \
		}                                                                                      \
		ip += 8;                                                                               \
		VM_NEXT;                                                                               \
	}

	RUN_ARITH_ASSIGN(RUN_ADD_ASSIGN, +, true)
	RUN_ARITH_ASSIGN(RUN_SUBTRACT_ASSIGN, -, false)
	RUN_ARITH_ASSIGN(RUN_MULTIPLY_ASSIGN, *, false)

	VM_CASE(RUN_DIVIDE) {
		// Typed form of division. An int divided by a non-zero int stays an int and is cut towards
		// zero: 7 / 2 gives 3 and -7 / 2 gives -3.
		const Variant *a = SLOT_PTR(2);
		const Variant *b = SLOT_PTR(3);
		Variant *dst = stack + _run_ptr[ip + 4];
		Variant::Type ta = a->get_type();
		Variant::Type tb = b->get_type();
		if (ta == Variant::INT && tb == Variant::INT && VariantAccess::as_int(*b) != 0) {
			uint32_t x = (uint32_t)VariantAccess::as_int(*a);
			uint32_t y = (uint32_t)VariantAccess::as_int(*b);
			// INT_MIN / -1 wraps to INT_MIN
			VariantAccess::set_int(*dst, y == 0xFFFFFFFFu ? (int32_t)(0u - x) : (int32_t)x / (int32_t)y);
		} else if ((ta == Variant::REAL || ta == Variant::INT) && tb == Variant::REAL) {
			// (an int divisor keeps the general path for its zero check)
			double x = ta == Variant::REAL ? VariantAccess::as_real(*a) : (double)VariantAccess::as_int(*a);
			VariantAccess::set_real(*dst, x / VariantAccess::as_real(*b));
		} else {
			// `ip` has not moved and `dst` was not written, so the general code starts the same
			// instruction afresh.
			goto vm_operator;
		}
		ip += 5;
		VM_NEXT;
	}

	VM_CASE(RUN_MODULE) {
		const Variant *a = SLOT_PTR(2);
		const Variant *b = SLOT_PTR(3);
		if (a->get_type() != Variant::INT || b->get_type() != Variant::INT || VariantAccess::as_int(*b) == 0)
			goto vm_operator;
		// A divisor of -1 gives 0 without dividing, since INT_MIN % -1 overflows in C++. Otherwise
		// the result has the sign of the left operand: -7 % 3 is -1.
		int32_t x = VariantAccess::as_int(*a);
		int32_t y = VariantAccess::as_int(*b);
		VariantAccess::set_int(stack[_run_ptr[ip + 4]], y == -1 ? 0 : x % y);
		ip += 5;
		VM_NEXT;
	}

	VM_CASE(RUN_BIT_AND) {
		const Variant *a = SLOT_PTR(2);
		const Variant *b = SLOT_PTR(3);
		// Just two ints are handled here; any other pair is left to the general operator code,
		// which also reports it if invalid.
		if (a->get_type() != Variant::INT || b->get_type() != Variant::INT)
			goto vm_operator;
		VariantAccess::set_int(stack[_run_ptr[ip + 4]], VariantAccess::as_int(*a) & VariantAccess::as_int(*b));
		ip += 5;
		VM_NEXT;
	}

	// The last argument of RUN_ARITH lets addition join two strings; the other two send strings to
	// the general path. For comparisons it enables the null shortcut, which only equality and
	// inequality have, so `null < 1` is decided by the general path.
	RUN_ARITH(RUN_ADD, +, true)
	RUN_ARITH(RUN_SUBTRACT, -, false)
	RUN_ARITH(RUN_MULTIPLY, *, false)
	RUN_COMPARE(RUN_LESS, <, false)
	RUN_COMPARE(RUN_LESS_EQUAL, <=, false)
	RUN_COMPARE(RUN_GREATER, >, false)
	RUN_COMPARE(RUN_GREATER_EQUAL, >=, false)
	RUN_COMPARE(RUN_EQUAL, ==, true)
	RUN_COMPARE(RUN_NOT_EQUAL, !=, true)
	RUN_COMPARE_JUMP(RUN_LESS_JUMP_IF_NOT, <, false)
	RUN_COMPARE_JUMP(RUN_LESS_EQUAL_JUMP_IF_NOT, <=, false)
	RUN_COMPARE_JUMP(RUN_GREATER_JUMP_IF_NOT, >, false)
	RUN_COMPARE_JUMP(RUN_GREATER_EQUAL_JUMP_IF_NOT, >=, false)
	RUN_COMPARE_JUMP(RUN_EQUAL_JUMP_IF_NOT, ==, true)
	RUN_COMPARE_JUMP(RUN_NOT_EQUAL_JUMP_IF_NOT, !=, true)

	VM_CASE(RUN_OPERATOR)
	VM_CASE(OPCODE_OPERATOR)
vm_operator : {
		// Reached by its own opcodes and by jumps from the typed forms. Only RUN_OPERATOR has slot
		// words in all operands; for the others the original addresses in `code` are resolved
		// again, which also covers the member target of a `v op= x`.
		int op = _code_ptr[ip + 1];
		Variant *a, *b, *dst;
		if (_run_ptr[ip] == RUN_OPERATOR) {
			a = SLOT_PTR(2);
			b = SLOT_PTR(3);
			dst = stack + _run_ptr[ip + 4];
		} else {
			SET_VARIANT_PTR(a, 2);
			SET_VARIANT_PTR(b, 3);
			SET_VARIANT_PTR(dst, 4);
		}
		// Kept in variables because the result may overwrite an operand, and the error text still
		// has to name the original types.
		Variant::Type ta = a->get_type();
		Variant::Type tb = b->get_type();
		// Typed fast paths: the operands are read first and the result is
		// written into dst in place (no temporary Variant), so dst may alias
		// an operand. Anything else (division by an int zero, other types,
		// other operators) falls through to Variant::evaluate. Release build,
		// pinned: loop 0.39 -> 0.25 s, n-body 5.5 -> 3.7 s (with the Array
		// get/set fast paths).
		if (ta == Variant::INT && tb == Variant::INT) {
			// 32-bit integers wrap
			uint32_t x = (uint32_t)VariantAccess::as_int(*a);
			uint32_t y = (uint32_t)VariantAccess::as_int(*b);
			// Each case finishes the instruction itself, and a `break` means that the generic
			// evaluation below takes over. Working on unsigned values makes overflow well defined:
			// 2147483647 + 1 becomes -2147483648.
			switch (op) {
				case Variant::OP_ADD: VariantAccess::set_int(*dst, (int32_t)(x + y)); ip += 5; VM_NEXT;
				case Variant::OP_SUBTRACT: VariantAccess::set_int(*dst, (int32_t)(x - y)); ip += 5; VM_NEXT;
				case Variant::OP_MULTIPLY: VariantAccess::set_int(*dst, (int32_t)(x * y)); ip += 5; VM_NEXT;
				case Variant::OP_DIVIDE:
					if (VX_UNLIKELY(y == 0))
						break; // the generic path reports it
					// INT_MIN / -1 wraps to INT_MIN
					VariantAccess::set_int(*dst, y == 0xFFFFFFFFu ? (int32_t)(0u - x) : (int32_t)x / (int32_t)y);
					ip += 5;
					VM_NEXT;
				case Variant::OP_MODULE:
					if (VX_UNLIKELY(y == 0))
						break;
					VariantAccess::set_int(*dst, y == 0xFFFFFFFFu ? 0 : (int32_t)x % (int32_t)y);
					ip += 5;
					VM_NEXT;
				// The count is taken modulo 32, since shifting by 32 or more is undefined in C++:
				// `1 << 33` shifts by 1 and gives 2.
				case Variant::OP_SHIFT_LEFT: VariantAccess::set_int(*dst, (int32_t)(x << (y & 31))); ip += 5; VM_NEXT;
				case Variant::OP_SHIFT_RIGHT: VariantAccess::set_int(*dst, (int32_t)x >> (y & 31)); ip += 5; VM_NEXT;
				case Variant::OP_BIT_AND: VariantAccess::set_int(*dst, (int32_t)(x & y)); ip += 5; VM_NEXT;
				case Variant::OP_BIT_OR: VariantAccess::set_int(*dst, (int32_t)(x | y)); ip += 5; VM_NEXT;
				case Variant::OP_BIT_XOR: VariantAccess::set_int(*dst, (int32_t)(x ^ y)); ip += 5; VM_NEXT;
				case Variant::OP_LESS: VariantAccess::set_bool(*dst, (int32_t)x < (int32_t)y); ip += 5; VM_NEXT;
				case Variant::OP_LESS_EQUAL: VariantAccess::set_bool(*dst, (int32_t)x <= (int32_t)y); ip += 5; VM_NEXT;
				case Variant::OP_GREATER: VariantAccess::set_bool(*dst, (int32_t)x > (int32_t)y); ip += 5; VM_NEXT;
				case Variant::OP_GREATER_EQUAL: VariantAccess::set_bool(*dst, (int32_t)x >= (int32_t)y); ip += 5; VM_NEXT;
				case Variant::OP_EQUAL: VariantAccess::set_bool(*dst, x == y); ip += 5; VM_NEXT;
				case Variant::OP_NOT_EQUAL: VariantAccess::set_bool(*dst, x != y); ip += 5; VM_NEXT;
				default: break;
			}
		} else if ((ta == Variant::REAL || ta == Variant::INT) && (tb == Variant::REAL || tb == Variant::INT) && !(op == Variant::OP_DIVIDE && tb == Variant::INT)) {
			// a real with a real or an int: computed as reals (an int divisor
			// keeps the generic path for its zero check)
			double x = ta == Variant::REAL ? VariantAccess::as_real(*a) : (double)VariantAccess::as_int(*a);
			double y = tb == Variant::REAL ? VariantAccess::as_real(*b) : (double)VariantAccess::as_int(*b);
			switch (op) {
				case Variant::OP_ADD: VariantAccess::set_real(*dst, x + y); ip += 5; VM_NEXT;
				case Variant::OP_SUBTRACT: VariantAccess::set_real(*dst, x - y); ip += 5; VM_NEXT;
				case Variant::OP_MULTIPLY: VariantAccess::set_real(*dst, x * y); ip += 5; VM_NEXT;
				case Variant::OP_DIVIDE: VariantAccess::set_real(*dst, x / y); ip += 5; VM_NEXT;
				case Variant::OP_LESS: VariantAccess::set_bool(*dst, x < y); ip += 5; VM_NEXT;
				case Variant::OP_LESS_EQUAL: VariantAccess::set_bool(*dst, x <= y); ip += 5; VM_NEXT;
				case Variant::OP_GREATER: VariantAccess::set_bool(*dst, x > y); ip += 5; VM_NEXT;
				case Variant::OP_GREATER_EQUAL: VariantAccess::set_bool(*dst, x >= y); ip += 5; VM_NEXT;
				case Variant::OP_EQUAL: VariantAccess::set_bool(*dst, x == y); ip += 5; VM_NEXT;
				case Variant::OP_NOT_EQUAL: VariantAccess::set_bool(*dst, x != y); ip += 5; VM_NEXT;
				// Uses the left operand alone, but the branch still requires the right one to be a
				// number; otherwise the generic evaluation does the negation.
				case Variant::OP_NEGATE: VariantAccess::set_real(*dst, -x); ip += 5; VM_NEXT;
				default: break;
			}
		} else if (op == Variant::OP_EQUAL || op == Variant::OP_NOT_EQUAL) {
			// a comparison with null of anything but an object (which may be
			// a freed one) is false
			if ((ta == Variant::NIL && tb != Variant::OBJECT) || (tb == Variant::NIL && ta != Variant::OBJECT)) {
				// For `null == 5` the types differ, so false is compared with true and the result
				// is false; `null != 5` compares false with false and gives true. Two nulls are
				// equal.
				VariantAccess::set_bool(*dst, (ta == tb) == (op == Variant::OP_EQUAL));
				ip += 5;
				VM_NEXT;
			}
		}
		bool valid;
		if (VX_UNLIKELY(dst == a || dst == b)) {
			// the result may only replace an operand once it is computed
			Variant res;
			Variant::evaluate(Variant::Operator(op), *a, *b, res, valid);
			if (valid)
				*dst = res;
			else
				*dst = res.get_type() == Variant::STRING ? res : Variant();
		} else {
			Variant::evaluate(Variant::Operator(op), *a, *b, *dst, valid);
		}
		if (VX_UNLIKELY(!valid)) {
			// On failure the evaluation may leave a message as a string in the result, which the
			// aliased branch above preserves for this test. Without one, the operand types are
			// named.
			if (dst->get_type() == Variant::STRING)
				err_text = *dst;
			else
				err_text = "Invalid operands '" + Variant::get_type_name(ta) + "' and '" + Variant::get_type_name(tb) + "' in operator '" + Variant::get_operator_name(Variant::Operator(op)) + "'.";
			ERROR_EXIT;
		}
		ip += 5;
		VM_NEXT;
	}

	VM_CASE(OPCODE_EXTENDS_TEST) {
		GET_VARIANT_PTR(a, 1);
		GET_VARIANT_PTR(b, 2);
		GET_VARIANT_PTR(dst, 3);
		// A value that is no object, or a null one, is an error here rather than a plain false.
		if (a->get_type() != Variant::OBJECT || !VariantAccess::object(*a)) {
			err_text = "Left operand of 'extends' is not an instance of anything.";
			ERROR_EXIT;
		}
		if (b->get_type() != Variant::OBJECT || !VariantAccess::object(*b)) {
			err_text = "Right operand of 'extends' is not a class.";
			ERROR_EXIT;
		}
		Object *obj_A = VariantAccess::object(*a);
		Object *obj_B = VariantAccess::object(*b);
		VXScript *scr_B = Object::cast_to<VXScript>(obj_B);
		bool extends_ok = false;
		if (scr_B) {
			// An object without a script, or with one of another language, is simply not an
			// instance of the class: the result is false. The language test also has to come
			// before the cast to `VXInstance`.
			ScriptInstance *si = obj_A->get_script_instance();
			if (si && si->get_language() == lang) {
				// Starts at the object's own script, so a class counts as extending itself, and
				// then follows the base scripts up to the first match or the end of the chain.
				VXScript *cmp = static_cast<VXInstance *>(si)->script.ptr();
				while (cmp) {
					if (cmp == scr_B) {
						extends_ok = true;
						break;
					}
					cmp = cmp->_base;
				}
			}
		} else {
			VXNativeClass *nc = Object::cast_to<VXNativeClass>(obj_B);
			if (!nc) {
				err_text = "Right operand of 'extends' is not a class (type: '" + obj_B->get_type() + "').";
				ERROR_EXIT;
			}
			// For an engine class the native type hierarchy is asked, whatever script the object
			// carries.
			extends_ok = ObjectTypeDB::is_type(obj_A->get_type_name(), nc->get_name());
		}
		*dst = extends_ok;
		ip += 4;
		VM_NEXT;
	}

	VM_CASE(RUN_SET)
	VM_CASE(OPCODE_SET) {
		Variant *dst, *index, *value;
		if (_run_ptr[ip] == RUN_SET) {
			dst = stack + _run_ptr[ip + 1];
			index = SLOT_PTR(2);
			value = SLOT_PTR(3);
		} else {
			SET_VARIANT_PTR(dst, 1);
			SET_VARIANT_PTR(index, 2);
			SET_VARIANT_PTR(value, 3);
		}
		// an Array at an int index in range: straight to the element
		// (binary-trees, n-body); everything else through Variant::set
		if (dst->get_type() == Variant::ARRAY && index->get_type() == Variant::INT) {
			Array &arr = VariantAccess::get<Array>(*dst);
			int i = VariantAccess::as_int(*index);
			// Negative indexes and those at or past the size are not handled here; `Variant::set`
			// decides about them and `valid` tells the outcome.
			if (VX_LIKELY(i >= 0 && i < arr.size())) {
				// assigned in place: a slot of this frame is never an element
				// (n-body 3.4 -> 2.85 s)
				arr[i] = *value;
				ip += 4;
				VM_NEXT;
			}
		}
		// The message is composed after the failed set, from the index's text and the type of the
		// base.
		bool valid;
		dst->set(*index, *value, &valid);
		if (!valid) {
			err_text = "Invalid set index " + _index_text(index) + " (on base: '" + _get_var_type(dst) + "').";
			ERROR_EXIT;
		}
		ip += 4;
		VM_NEXT;
	}

	VM_CASE(RUN_GET)
	VM_CASE(OPCODE_GET) {
		Variant *src, *index, *dst;
		if (_run_ptr[ip] == RUN_GET) {
			src = SLOT_PTR(1);
			index = SLOT_PTR(2);
			dst = stack + _run_ptr[ip + 3];
		} else {
			SET_VARIANT_PTR(src, 1);
			SET_VARIANT_PTR(index, 2);
			SET_VARIANT_PTR(dst, 3);
		}
		// Same shortcut as for setting, for reading an array element. An index outside the array
		// goes on to `Variant::get`.
		if (src->get_type() == Variant::ARRAY && index->get_type() == Variant::INT) {
			const Array &arr = VariantAccess::get<Array>(*src);
			int i = VariantAccess::as_int(*index);
			if (VX_LIKELY(i >= 0 && i < arr.size())) {
				if (VX_UNLIKELY(dst == src)) {
					// the element must be copied out before dst drops the array
					Variant r = arr[i];
					*dst = r;
				} else {
					*dst = arr[i];
				}
				ip += 4;
				VM_NEXT;
			}
		}
		bool valid;
		// When the result slot is also the source or the index, the value is fetched into a
		// temporary first, so neither is overwritten while the look-up still uses it.
		if (VX_UNLIKELY(dst == src || dst == index)) {
			Variant r = src->get(*index, &valid);
			*dst = r;
		} else {
			*dst = src->get(*index, &valid);
		}
		if (!valid) {
			err_text = "Invalid get index " + _index_text(index) + " (on base: '" + _get_var_type(src) + "').";
			ERROR_EXIT;
		}
		ip += 4;
		VM_NEXT;
	}

	VM_CASE(OPCODE_SET_NAMED) {
		GET_VARIANT_PTR(dst, 1);
		GET_VARIANT_PTR(value, 3);
		// The name is an index into the function's name table, not an address, so it needs no
		// resolving and was checked by `_verify`.
		int indexname = _code_ptr[ip + 2];
		const StringName &index = _global_names_ptr[indexname];
		bool valid;
		dst->set_named(index, *value, &valid);
		if (!valid) {
			err_text = "Invalid set index '" + String(index) + "' (on base: '" + _get_var_type(dst) + "').";
			ERROR_EXIT;
		}
		ip += 4;
		VM_NEXT;
	}

	VM_CASE(OPCODE_GET_NAMED) {
		GET_VARIANT_PTR(src, 1);
		GET_VARIANT_PTR(dst, 3);
		int indexname = _code_ptr[ip + 2];
		const StringName &index = _global_names_ptr[indexname];
		bool valid;
		if (VX_UNLIKELY(dst == src)) {
			Variant r = src->get_named(index, &valid);
			*dst = r;
		} else {
			*dst = src->get_named(index, &valid);
		}
		if (!valid) {
			// A frequent slip is to leave out the parentheses of a call. If the base has a method
			// of that name, the message suggests it: reading `size` on such a base asks "Did you
			// mean '.size()' ?".
			if (src->has_method(index))
				err_text = "Invalid get index '" + String(index) + "' (on base: '" + _get_var_type(src) + "'). Did you mean '." + String(index) + "()' ?";
			else
				err_text = "Invalid get index '" + String(index) + "' (on base: '" + _get_var_type(src) + "').";
			ERROR_EXIT;
		}
		ip += 4;
		VM_NEXT;
	}

	VM_CASE(RUN_ASSIGN) {
		Variant *dst = stack + _run_ptr[ip + 1];
		*dst = *SLOT_PTR(2);
		ip += 3;
		VM_NEXT;
	}

	VM_CASE(OPCODE_ASSIGN) {
		// General form, for members and other places that a slot word cannot express. The fused
		// `op=` forms also rely on it, or on RUN_ASSIGN, staying in the code after them.
		GET_VARIANT_PTR(dst, 1);
		GET_VARIANT_PTR(src, 2);
		*dst = *src;
		ip += 3;
		VM_NEXT;
	}

	VM_CASE(OPCODE_ASSIGN_TRUE) {
		GET_VARIANT_PTR(dst, 1);
		*dst = true;
		ip += 2;
		VM_NEXT;
	}

	VM_CASE(OPCODE_ASSIGN_FALSE) {
		GET_VARIANT_PTR(dst, 1);
		*dst = false;
		ip += 2;
		VM_NEXT;
	}

	VM_CASE(OPCODE_CONSTRUCT) {
		// Words are type, count, arguments and result. With two arguments the result word is at
		// `ip + 5` and the next instruction at `ip + 6`.
		Variant::Type t = Variant::Type(_code_ptr[ip + 1]);
		int argc = _code_ptr[ip + 2];
		for (int i = 0; i < argc; i++) {
			GET_VARIANT_PTR(v, 3 + i);
			call_args[i] = v;
		}
		GET_VARIANT_PTR(dst, 3 + argc);
		CE err;
		// Constructed in a separate Variant because the result slot may be one of the arguments,
		// which are still needed for the error text.
		Variant r = Variant::construct(t, call_args, argc, err);
		if (err.error != CE::CALL_OK) {
			err_text = _get_call_error(err, "'" + Variant::get_type_name(t) + "' constructor", call_args, argc);
			ERROR_EXIT;
		}
		*dst = r;
		ip += 4 + argc;
		VM_NEXT;
	}

	VM_CASE(OPCODE_CONSTRUCT_ARRAY) {
		int argc = _code_ptr[ip + 1];
		// Built in a Variant of its own and moved into dst (often the slot of
		// the first element). A temporary element is read once, here: its
		// value moves into the array (binary-trees 2.30 -> 2.02 s).
		Variant result;
		Array &array = VariantAccess::emplace<Array>(result, true);
		array.resize(argc);
		for (int i = 0; i < argc; i++) {
			// Only a temporary is moved into the array. A local, a member or a constant may be
			// read again, so its value is copied.
			GET_VARIANT_PTR(v, 2 + i);
			if (((unsigned int)_code_ptr[ip + 2 + i] >> ADDR_BITS) == ADDR_TYPE_STACK)
				_move_variant(array[i], *v);
			else
				array[i] = *v;
		}
		GET_VARIANT_PTR(dst, 2 + argc);
		_move_variant(*dst, result);
		ip += 3 + argc;
		VM_NEXT;
	}

	VM_CASE(OPCODE_CONSTRUCT_DICTIONARY) {
		// Counts pairs, not words: with two pairs the keys are at `ip + 2` and `ip + 4` and the
		// result at `ip + 6`. A key given twice keeps its later value, as each pair is assigned in
		// order.
		int argc = _code_ptr[ip + 1];
		Dictionary dict(true);
		for (int i = 0; i < argc; i++) {
			GET_VARIANT_PTR(k, 2 + i * 2 + 0);
			GET_VARIANT_PTR(v, 2 + i * 2 + 1);
			dict[*k] = *v;
		}
		GET_VARIANT_PTR(dst, 2 + argc * 2);
		*dst = dict;
		ip += 3 + argc * 2;
		VM_NEXT;
	}

	VM_CASE(RUN_CALL)
	VM_CASE(OPCODE_CALL_RETURN)
	VM_CASE(OPCODE_CALL) {
		// Read from `code`, because both call opcodes appear as RUN_CALL in `run_code`. A plain
		// CALL drops the result and leaves the result slot unchanged.
		bool call_ret = _code_ptr[ip] == OPCODE_CALL_RETURN;
		int argc = _code_ptr[ip + 1];
		int nameg = _code_ptr[ip + 3];
		const StringName &methodname = _global_names_ptr[nameg];
		const StringName &free_name = free_name_get();
		// self needs no look-up of the object (nor a self Variant): the
		// running instance is it. Release, pinned: fib 0.30 -> 0.25 s,
		// binary-trees 3.13 -> 2.90 s (with the member fast path).
		bool on_self = ((unsigned int)_code_ptr[ip + 2] >> ADDR_BITS) == ADDR_TYPE_SELF && active.instance;
		// Stays null while self is called directly, which avoids making a self Variant. It is
		// filled in later if the general path or an error message needs it.
		Variant *base = nullptr;
		if (!on_self) {
			GET_VARIANT_PTR(b, 2);
			base = b;
		}
		for (int i = 0; i < argc; i++) {
			GET_VARIANT_PTR(v, i + 4);
			call_args[i] = v;
		}
		GET_VARIANT_PTR(dst, argc + 4);
		CE err;
		bool aliased = false;
		// a script function of a script instance is called directly, as
		// Object::call would find it first
		if ((on_self || base->get_type() == Variant::OBJECT) && methodname != free_name) {
			// `free` is excluded above, so that it reaches the general call even on a scripted
			// object. A null object skips the direct path as well and is left to that call to
			// report.
			Object *obj = on_self ? active.instance->owner : VariantAccess::object(*base);
			ScriptInstance *si = obj ? obj->get_script_instance() : nullptr;
			if (si && si->get_language() == lang) {
				VXInstance *vi = static_cast<VXInstance *>(si);
				VXScript *vs = vi->script.ptr();
				VXFunction *f;
				int site = _run_ptr[ip + 3];
				if (_run_ptr[ip] == RUN_CALL && site < call_cache_count) {
					// the look-up of the last script seen here, while no
					// function was made or freed since (with the typed
					// forms, in process: fib(22) 2.6 -> 1.6 ms)
					CallCache &cc = call_cache[site];
					// Read before the look-up and used for both the test and the store, as
					// required by `_epoch`. The entry remembers one script per site, so a site
					// that alternates between two classes searches each time.
					uint32_t epoch = _epoch();
					if (!cc.lookup(vs, epoch, f)) {
						f = vs->find_function(methodname);
						cc.store(vs, epoch, f);
					}
				} else {
					f = vs->find_function(methodname);
				}
				// A null function means the script and its bases do not define the method; the
				// general call below then tries the rest, such as native methods.
				if (f) {
					// The object stays referenced without the callee holding it
					// when the caller holds it throughout: the running
					// instance held by this call, or a reference in a stack
					// slot, which only this function's code can change.
					// Release, pinned: method calls 0.53 -> 0.39 s.
					bool held = on_self ? owner_held : (_is_stack_addr(_code_ptr[ip + 2]) && base->is_ref());
					// temporaries passed (the results of expressions) are
					// not read again: the callee takes their values
					// (binary-trees 2.02 -> 1.9 s)
					uint32_t move_args = 0;
					// The mask has 32 bits, so any arguments past the 32nd are copied by the
					// callee. For arguments 0 and 1 with just the second a temporary, the mask is
					// 2.
					for (int i = 0; i < argc && i < 32; i++) {
						if (((unsigned int)_code_ptr[ip + 4 + i] >> ADDR_BITS) == ADDR_TYPE_STACK)
							move_args |= 1u << i;
					}
					Variant r = f->_call(vi, call_args, argc, err, nullptr, held, move_args);
					if (call_ret)
						_move_variant(*dst, r);
					goto call_done;
				}
			}
		}
		if (on_self) {
			GET_VARIANT_PTR(b, 2);
			base = b;
		}
		// The general call may write straight into the result slot. If that slot is also the base
		// or an argument, the call would overwrite a value it is still using, so this case is
		// singled out.
		aliased = dst == base;
		for (int i = 0; !aliased && i < argc; i++)
			aliased = call_args[i] == dst;
		if (call_ret) {
			if (VX_UNLIKELY(aliased)) {
				// The result goes through a temporary and is stored only on
				// success, so a failed call still reports its base's type.
				Variant r;
				base->call_ptr(methodname, call_args, argc, &r, err);
				if (err.error == CE::CALL_OK)
					*dst = r;
			} else {
				base->call_ptr(methodname, call_args, argc, dst, err);
			}
		} else {
			base->call_ptr(methodname, call_args, argc, nullptr, err);
		}
	call_done:
		// Both ways of calling arrive here. After a direct call on self the base has not been
		// resolved yet and is fetched now, for its type in the message.
		if (VX_UNLIKELY(err.error != CE::CALL_OK)) {
			if (!base) {
				GET_VARIANT_PTR(b, 2);
				base = b;
			}
			String methodstr = methodname;
			String basestr = _get_var_type(base);
			if (methodstr == "call") {
				if (argc >= 1) {
					methodstr = String(*call_args[0]) + " (via call)";
					if (err.error == CE::CALL_INVALID_ARGUMENT)
						err.argument -= 1;
				}
			} else if (methodstr == "free") {
				// A refused `free` gets a text of its own, since "nonexistent function" would
				// mislead: either the object is reference counted or it is in the middle of a call
				// or signal.
				if (err.error == CE::CALL_INVALID_METHOD) {
					if (base->is_ref())
						err_text = "Attempted to free a reference.";
					else
						err_text = "Attempted to free a locked object (calling or emitting).";
					ERROR_EXIT;
				}
			}
			err_text = _get_call_error(err, "function '" + methodstr + "' in base '" + basestr + "'", call_args, argc);
			ERROR_EXIT;
		}
		ip += argc + 5;
		VM_NEXT;
	}

	VM_CASE(OPCODE_CALL_BUILT_IN) {
		int fn = _code_ptr[ip + 1];
		int argc = _code_ptr[ip + 2];
		for (int i = 0; i < argc; i++) {
			GET_VARIANT_PTR(v, i + 3);
			call_args[i] = v;
		}
		GET_VARIANT_PTR(dst, argc + 3);
		// Skips the built-in table for one numeric argument. Other types or counts go through the
		// ordinary call and get its error report.
		if (fn == VXFunctions::MATH_SQRT && argc == 1 && (call_args[0]->get_type() == Variant::REAL || call_args[0]->get_type() == Variant::INT)) {
			// sqrt of a number, straight (n-body)
			const Variant *x = call_args[0];
			VariantAccess::set_real(*dst, Math::sqrt(x->get_type() == Variant::REAL ? VariantAccess::as_real(*x) : (double)VariantAccess::as_int(*x)));
			ip += argc + 4;
			VM_NEXT;
		}
		CE err;
		if (fn < 0 || fn >= VXFunctions::FUNC_MAX) {
			err.error = CE::CALL_INVALID_METHOD;
			err_text = _get_call_error(err, "built-in function #" + itos(fn), call_args, argc);
			ERROR_EXIT;
		}
		// Receives the result on success and may carry a message as a string on failure, so it is
		// kept apart from the result slot until the error has been looked at.
		Variant r;
		VXFunctions::call(VXFunctions::Function(fn), call_args, argc, r, err);
		if (err.error != CE::CALL_OK) {
			String methodstr = VXFunctions::get_func_name(VXFunctions::Function(fn));
			if (r.get_type() == Variant::STRING)
				err_text = "Error calling built-in function '" + methodstr + "': " + String(r);
			else
				err_text = _get_call_error(err, "built-in function '" + methodstr + "'", call_args, argc);
			ERROR_EXIT;
		}
		_move_variant(*dst, r);
		ip += argc + 4;
		VM_NEXT;
	}

	// `get_instruction_size` knows no length for this opcode, so `_verify` turns down code
	// containing it. The label is there because the dispatch table needs an entry for every
	// number.
	VM_CASE(OPCODE_CALL_SELF) {
		ERROR_EXIT;
	}

	VM_CASE(OPCODE_CALL_SELF_BASE) {
		int self_fun = _code_ptr[ip + 1];
		const StringName &methodname = _global_names_ptr[self_fun];
		int argc = _code_ptr[ip + 2];
		for (int i = 0; i < argc; i++) {
			GET_VARIANT_PTR(v, i + 3);
			call_args[i] = v;
		}
		GET_VARIANT_PTR(dst, argc + 3);
		// The search begins above the script that defines this function, not above the script of
		// the instance. With C extending B extending A, a base call written in B reaches A even
		// when the object is a C; starting from the instance would find B again and recurse.
		const VXScript *vxs = _script->_base;
		const VXScript *last = _script;
		VXFunction *found = nullptr;
		while (vxs) {
			VXFunction *const *E = vxs->member_functions.getptr(methodname);
			if (E) {
				found = *E;
				break;
			}
			// Remembers the topmost script of the chain, the one whose native class is asked when
			// no script defines the method.
			last = vxs;
			vxs = vxs->_base;
		}
		CE err;
		if (found) {
			// The callee would take a null instance for a call without one, so a destroyed
			// instance is reported here instead of being passed on.
			if (!active.instance && p_instance) {
				err_text = "Instance was freed during its own call.";
				ERROR_EXIT;
			}
			Variant r = found->call(active.instance, call_args, argc, err);
			*dst = r;
		} else if (last->native.is_valid()) {
			// A missing `_init` in the bases is not an error: constructors call their base's
			// unconditionally, and having none there just means there is nothing to do.
			if (methodname != lang->strings._init) {
				MethodBind *mb = ObjectTypeDB::get_method(last->native->get_name(), methodname);
				Object *owner = active.instance ? active.instance->owner : nullptr;
				if (!mb || !owner) {
					err.error = CE::CALL_INVALID_METHOD;
				} else {
					Variant r = mb->call(owner, call_args, argc, err);
					*dst = r;
				}
			}
		} else if (methodname != lang->strings._init) {
			err.error = CE::CALL_INVALID_METHOD;
		}
		if (err.error != CE::CALL_OK) {
			err_text = _get_call_error(err, "function '" + String(methodname) + "'", call_args, argc);
			ERROR_EXIT;
		}
		ip += 4 + argc;
		VM_NEXT;
	}

	VM_CASE(OPCODE_YIELD)
	VM_CASE(OPCODE_YIELD_SIGNAL) {
		// Distance to the YIELD_RESUME that follows: 1 word for a plain yield, 3 for one with an
		// object and a signal name.
		int ipofs = 1;
		if (_code_ptr[ip] == OPCODE_YIELD_SIGNAL)
			ipofs += 2;
		if (p_instance && !active.instance) {
			err_text = "Instance was freed during its own call.";
			ERROR_EXIT;
		}
		// Takes a copy of the whole frame, because the frame itself is destroyed when this call
		// returns. The state becomes the return value, so the caller of a function that yields
		// receives this object and not the function's result.
		Ref<VXFunctionState> gdfs = memnew(VXFunctionState);
		gdfs->function = this;
		gdfs->state.stack.resize(_stack_size);
		for (int i = 0; i < _stack_size; i++)
			gdfs->state.stack.set(i, stack[i]);
		// A counted owner must stay alive while the call is suspended, so the state keeps a
		// reference to it from whichever source is at hand. For an owner that is not counted no
		// reference is possible; its id is stored below and checked on resuming.
		if (self.get_type() != Variant::NIL)
			gdfs->state.self = self;
		else if (held_self.is_valid())
			gdfs->state.self = Variant(held_self);
		else if (p_instance && p_instance->base_ref)
			// held by the caller until now: the suspended call holds it itself
			gdfs->state.self = Variant(Ref<Reference>(static_cast<Reference *>(p_instance->owner)));
		gdfs->state._class = _class;
		gdfs->state.ip = ip + ipofs;
		gdfs->state.line = line;
		gdfs->state.instance = p_instance;
		// The pointer alone could dangle by the time of the resume. The ids let `_check_alive` ask
		// the object database whether owner and script still exist, without touching the pointers.
		gdfs->state.instance_id = (p_instance && p_instance->owner) ? p_instance->owner->get_instance_ID() : 0;
		gdfs->state.script_id = _class ? _class->get_instance_ID() : 0;
		gdfs->state.defarg = defarg;
		// Keeps the script that defines the function alive, while the generation tells whether it
		// has been reloaded in the meantime. `_class` can be a different script, one derived from
		// it, which is why its id is saved separately.
		gdfs->script_ref = Ref<Reference>(_script);
		gdfs->generation = _script ? _script->generation : 0;
		retvalue = gdfs;

		// The return value is already set at this point; if connecting fails, the error exit
		// replaces it with nil and the state is dropped.
		if (_code_ptr[ip] == OPCODE_YIELD_SIGNAL) {
			GET_VARIANT_PTR(argobj, 1);
			GET_VARIANT_PTR(argname, 2);
			if (argobj->get_type() != Variant::OBJECT) {
				err_text = "First argument of yield() not of type object.";
				ERROR_EXIT;
			}
			if (argname->get_type() != Variant::STRING) {
				err_text = "Second argument of yield() not a string (for signal name).";
				ERROR_EXIT;
			}
			Object *obj = VariantAccess::object(*argobj);
			String signal = *argname;
			if (!obj) {
				err_text = "First argument of yield() is null instance.";
				ERROR_EXIT;
			}
			// The state is bound as an extra argument, which keeps it alive until the signal
			// arrives and lets `_signal_callback` find it as the last argument. The one-shot flag
			// removes the connection after the first signal, in line with a state resuming once.
			Error e = obj->connect(signal, gdfs.ptr(), "_signal_callback", varray(gdfs), Object::CONNECT_ONESHOT);
			if (e != OK) {
				err_text = "Error connecting to signal: " + signal + " during yield().";
				ERROR_EXIT;
			}
		}
		goto exit_ok;
	}

	VM_CASE(OPCODE_YIELD_RESUME) {
		// Only a resumed call has a value to deliver. Ordinary execution leaves at the yield just
		// before this instruction and does not run on into it.
		if (!p_state) {
			err_text = "Invalid Resume (bug?)";
			ERROR_EXIT;
		}
		GET_VARIANT_PTR(result, 1);
		*result = p_state->result;
		ip += 2;
		VM_NEXT;
	}

	VM_CASE(OPCODE_JUMP) {
		ip = _code_ptr[ip + 1];
		VM_NEXT;
	}

	VM_CASE(RUN_JUMP_IF) {
		const Variant *test = SLOT_PTR(1);
		bool valid;
		// A bool is read directly; other types are judged by `booleanize`. Its validity flag is
		// not looked at, so no type raises an error here.
		bool result = test->get_type() == Variant::BOOL ? VariantAccess::as_bool(*test) : test->booleanize(valid);
		ip = result ? _run_ptr[ip + 2] : ip + 3;
		VM_NEXT;
	}

	VM_CASE(RUN_JUMP_IF_NOT) {
		const Variant *test = SLOT_PTR(1);
		bool valid;
		bool result = test->get_type() == Variant::BOOL ? VariantAccess::as_bool(*test) : test->booleanize(valid);
		ip = result ? ip + 3 : _run_ptr[ip + 2];
		VM_NEXT;
	}

	VM_CASE(OPCODE_JUMP_IF) {
		GET_VARIANT_PTR(test, 1);
		bool valid;
		bool result = test->get_type() == Variant::BOOL ? VariantAccess::as_bool(*test) : test->booleanize(valid);
		if (result)
			ip = _code_ptr[ip + 2];
		else
			ip += 3;
		VM_NEXT;
	}

	VM_CASE(OPCODE_JUMP_IF_NOT) {
		GET_VARIANT_PTR(test, 1);
		bool valid;
		bool result = test->get_type() == Variant::BOOL ? VariantAccess::as_bool(*test) : test->booleanize(valid);
		if (!result)
			ip = _code_ptr[ip + 2];
		else
			ip += 3;
		VM_NEXT;
	}

	VM_CASE(OPCODE_JUMP_TO_DEF_ARGUMENT) {
		// `defarg` is the number of omitted arguments. Entry 0 is taken when all were given, entry
		// 2 when two are missing, so the code at each entry has to assign the missing parameters
		// from there on.
		if (defarg < 0 || defarg >= default_arguments.size()) {
			err_text = "Invalid default argument count.";
			ERROR_EXIT;
		}
		ip = default_arguments[defarg];
		VM_NEXT;
	}

	VM_CASE(OPCODE_RETURN) {
		// Moving also holds for locals, not just temporaries, because nothing in this frame runs
		// after the return.
		GET_VARIANT_PTR(r, 1);
		// a stack slot goes away with the frame: its value is moved out
		if (_is_stack_addr(_code_ptr[ip + 1]))
			_move_variant(retvalue, *r);
		else
			retvalue = *r;
		goto exit_ok;
	}

	VM_CASE(OPCODE_ITERATE_BEGIN) {
		GET_VARIANT_PTR(counter, 1);
		GET_VARIANT_PTR(container, 2);
		bool valid;
		// False with `valid` set means an empty container: the loop is skipped and the loop
		// variable is not assigned. False without it means the type cannot be iterated.
		if (!container->iter_init(*counter, valid)) {
			if (!valid) {
				err_text = "Unable to iterate on object of type  " + Variant::get_type_name(container->get_type()) + "'.";
				ERROR_EXIT;
			}
			ip = _code_ptr[ip + 3];
		} else {
			GET_VARIANT_PTR(iterator, 4);
			*iterator = container->iter_get(*counter, valid);
			if (!valid) {
				err_text = "Unable to obtain iterator object of type  " + Variant::get_type_name(container->get_type()) + "'.";
				ERROR_EXIT;
			}
			ip += 5;
		}
		VM_NEXT;
	}

	VM_CASE(OPCODE_ITERATE) {
		GET_VARIANT_PTR(counter, 1);
		GET_VARIANT_PTR(container, 2);
		if (container->get_type() == Variant::ARRAY && counter->get_type() == Variant::INT) {
			// the next element of an array, as iter_next and iter_get give it
			const Array &arr = VariantAccess::get<Array>(*container);
			// The size is read again on each pass, so elements appended during the loop are
			// visited too. With three elements and the counter at 2, 2 + 1 reaches the size and
			// the loop ends.
			int idx = VariantAccess::as_int(*counter);
			if (idx < 0 || idx + 1 >= arr.size()) {
				ip = _code_ptr[ip + 3];
				VM_NEXT;
			}
			VariantAccess::as_int(*counter) = idx + 1;
			GET_VARIANT_PTR(iterator, 4);
			if (VX_UNLIKELY(iterator == container)) {
				Variant v = arr[idx + 1];
				*iterator = v;
			} else {
				*iterator = arr[idx + 1];
			}
			ip += 5;
			VM_NEXT;
		}
		bool valid;
		if (container->get_type() == Variant::DICTIONARY && !VariantAccess::get<Dictionary>(*container).has(*counter)) {
			// the key the iteration stands on is gone: there is no next one
			err_text = "Unable to iterate on object of type  Dictionary' (the current key was erased during iteration).";
			ERROR_EXIT;
		}
		// As at the start of the loop, `valid` separates the normal end from a failure, here one
		// caused by a container that changed its type on the way.
		if (!container->iter_next(*counter, valid)) {
			if (!valid) {
				err_text = "Unable to iterate on object of type  " + Variant::get_type_name(container->get_type()) + "' (type changed since first iteration?).";
				ERROR_EXIT;
			}
			ip = _code_ptr[ip + 3];
		} else {
			GET_VARIANT_PTR(iterator, 4);
			*iterator = container->iter_get(*counter, valid);
			if (!valid) {
				err_text = "Unable to obtain iterator object of type  " + Variant::get_type_name(container->get_type()) + "' (but was obtained on first iteration?).";
				ERROR_EXIT;
			}
			ip += 5;
		}
		VM_NEXT;
	}

	// Starts `for i in range(...)` without building an array. The number of passes is worked out
	// once, here, and stored in the frame; RANGE_NEXT then merely counts it down.
	VM_CASE(OPCODE_RANGE_BEGIN) {
		int argc = _code_ptr[ip + 1];
		int64_t from = 0, to = 0, step = 1;
		for (int i = 0; i < argc; i++) {
			GET_VARIANT_PTR(v, 2 + i);
			call_args[0] = v;
			Variant::Type t = v->get_type();
			// Anything but a number or a bool is passed with all the arguments to the real `range`
			// function, so that the loop fails with the same message as an ordinary call would.
			if (t != Variant::INT && t != Variant::REAL && t != Variant::BOOL) {
				// what range() itself would make of it
				CE err;
				Variant r;
				const Variant *rargs[3];
				for (int j = 0; j < argc; j++) {
					GET_VARIANT_PTR(w, 2 + j);
					rargs[j] = w;
				}
				VXFunctions::call(VXFunctions::GEN_RANGE, rargs, argc, r, err);
				if (err.error != CE::CALL_OK) {
					if (r.get_type() == Variant::STRING)
						err_text = "Error calling built-in function 'range': " + String(r);
					else
						err_text = _get_call_error(err, "built-in function 'range'", rargs, argc);
					ERROR_EXIT;
				}
			}
			// A single argument is the end, with 0 as start and 1 as step. Two are start and end,
			// and the third is the step.
			int iv = (int)*v;
			if (argc == 1)
				to = iv;
			else if (i == 0)
				from = iv;
			else if (i == 1)
				to = iv;
			else
				step = iv;
		}
		if (step == 0) {
			err_text = "Error calling built-in function 'range': step argument is zero!";
			ERROR_EXIT;
		}
		// Rounds up, so that a last partial step still counts: range(0, 10, 3) gives (10 - 1) / 3
		// + 1 = 4 passes for 0, 3, 6, 9, and range(10, 0, -3) also gives 4 for 10, 7, 4, 1. A step
		// pointing away from the end leaves 0. The 64-bit type is needed because the distance
		// between two 32-bit ints can exceed 32 bits.
		int64_t count = 0;
		if (step > 0 && from < to)
			count = ((to - from) - 1) / step + 1;
		else if (step < 0 && from > to)
			count = ((from - to) - 1) / (-step) + 1;
		if (count <= 0) {
			ip = _code_ptr[ip + 8];
			VM_NEXT;
		}
		// The first pass is prepared here, so the body runs next. The remaining count is stored as
		// a real, since a script int holds 32 bits and the count may need more.
		GET_VARIANT_PTR(cur, 5);
		GET_VARIANT_PTR(left, 6);
		GET_VARIANT_PTR(stp, 7);
		GET_VARIANT_PTR(var, 9);
		*cur = Variant((int)from);
		*left = Variant((double)count);
		*stp = Variant((int)step);
		*var = Variant((int)from);
		ip += 10;
		VM_NEXT;
	}

	VM_CASE(RUN_RANGE_NEXT) {
		// every operand a stack slot: the counter, what is left, the step,
		// the exit and the loop variable
		Variant *cur = stack + _run_ptr[ip + 1];
		Variant *left = stack + _run_ptr[ip + 2];
		const Variant *stp = stack + _run_ptr[ip + 3];
		// Read without a type check: the slots must still hold the real and the ints that
		// RANGE_BEGIN put there. A count of 4 leads to further passes at 3, 2 and 1 remaining and
		// to the exit at 0, four passes with the first.
		double remaining = VariantAccess::as_real(*left) - 1.0;
		if (remaining <= 0.0) {
			ip = _run_ptr[ip + 4];
			VM_NEXT;
		}
		VariantAccess::set_real(*left, remaining);
		// Added in 64 bits. Since a pass remains, the new value still lies before the end of the
		// range and fits the cast back. The loop variable gets a copy, so assigning to it in the
		// body does not disturb the counting.
		int32_t next = (int32_t)((int64_t)VariantAccess::as_int(*cur) + (int64_t)VariantAccess::as_int(*stp));
		VariantAccess::set_int(*cur, next);
		VariantAccess::set_int(stack[_run_ptr[ip + 5]], next);
		ip += 6;
		VM_NEXT;
	}

	// Same steps for a loop variable that is not a stack slot, such as a member. It is resolved
	// only after the exit test, so the loop can end normally without touching it.
	VM_CASE(OPCODE_RANGE_NEXT) {
		GET_VARIANT_PTR(cur, 1);
		GET_VARIANT_PTR(left, 2);
		GET_VARIANT_PTR(stp, 3);
		double remaining = VariantAccess::as_real(*left) - 1.0;
		if (remaining <= 0.0) {
			ip = _code_ptr[ip + 4];
			VM_NEXT;
		}
		*left = Variant(remaining);
		int32_t next = (int32_t)((int64_t)VariantAccess::as_int(*cur) + (int64_t)VariantAccess::as_int(*stp));
		*cur = Variant((int)next);
		GET_VARIANT_PTR(var, 5);
		*var = Variant((int)next);
		ip += 6;
		VM_NEXT;
	}

	VM_CASE(OPCODE_ASSERT) {
		GET_VARIANT_PTR(test, 1);
		(void)test;
		ip += 2;
		VM_NEXT;
	}

	VM_CASE(OPCODE_BREAKPOINT) {
		ip += 1;
		VM_NEXT;
	}

	VM_CASE(OPCODE_LINE) {
		// Updated even without a debugger, so that a yield can save it and the resumed call starts
		// from the right line.
		line = _code_ptr[ip + 1];
		if (debugging) {
			// ip stays on the marker while stopped, so the stack shows this line
			ScriptDebugger *sd = ScriptDebugger::get_singleton();
			bool do_break = false;
			// Counts down the lines the debugger still wants to step, taking this one into account
			// only at depth 0 or below, and stops when none are left. A breakpoint on the line
			// stops regardless of that count.
			if (sd->get_lines_left() > 0) {
				if (sd->get_depth() <= 0)
					sd->set_lines_left(sd->get_lines_left() - 1);
				if (sd->get_lines_left() <= 0)
					do_break = true;
			}
			if (sd->is_breakpoint(line, source))
				do_break = true;
			if (do_break)
				lang->debug_break("Breakpoint", true);
			sd->line_poll();
		}
		ip += 2;
		VM_NEXT;
	}

	VM_CASE(OPCODE_END) {
		goto exit_ok;
	}

	VM_LOOP_END

exit_error : {
	// Taken from `code`, so the report shows the original opcode and not a rewritten form.
	last_opcode = ip >= 0 && ip < _code_size ? _code_ptr[ip] : -1;
	if (err_text == "")
		err_text = "Internal Script Error! - opcode #" + itos(last_opcode) + " (report please).";
	// The script of the running class comes first, then the one that defines the function. Without
	// a path in either, the text "<built-in>" is used.
	String err_file = _class ? _class->get_script_path() : String();
	if (err_file == "" && _script)
		err_file = _script->get_script_path();
	if (err_file == "")
		err_file = "<built-in>";
	String err_func = name;
	// Null if the instance was destroyed during the call, and then the function is named without
	// its class.
	VXInstance *ei = active.instance;
	if (ei && ei->script.is_valid() && String(ei->script->name) != "")
		err_func = String(ei->script->name) + "." + err_func;
	// Looked up from the code position of the failing instruction, not taken from the last LINE
	// instruction that ran.
	int err_line = _line_at(ip);
	if (!lang || !lang->debug_break(err_text, false))
		_err_print_error(err_func.utf8().get_data(), err_file.utf8().get_data(), err_line, err_text, ERR_HANDLER_SCRIPT);
	// Drops a value that was already set, such as the state of a failed yield, and goes on into
	// the normal exit, so both ways out share one cleanup.
	retvalue = Variant();
}

// Undoes the setup of the call: debugger entry, running count, depth, list entry, then the slots
// and the heap blocks. The slots have to be destroyed by hand, as they were built in raw memory.
exit_ok:
	if (debugging)
		lang->exit_function();
	if (_script)
		_script->running--;
	call_depth--;
	active_calls = active.prev;
	for (int i = 0; i < _stack_size; i++)
		stack[i].~Variant();
	// The same comparisons as at the allocation decide whether the blocks came from the heap.
	if (_stack_size > MAX_INLINE_STACK)
		memfree(stack);
	if (_call_size > MAX_INLINE_ARGS)
		memfree(call_args);
	return retvalue;
}

// Freeing moves the epoch on as well. Otherwise a call site could still find this function in its
// cache and call it after it is gone.
VXFunction::~VXFunction() {
	if (call_cache)
		memdelete_arr(call_cache);
	__atomic_add_fetch(&function_epoch, 1, __ATOMIC_ACQ_REL);
}

// ---------------------------------------------------------------------------

bool VXFunctionState::_check_alive(String &r_error) const {
	const VXScript *s = static_cast<const VXScript *>(script_ref.ptr());
	if (!s || !ObjectDB::get_instance(state.script_id)) {
		r_error = "Resumed a function after yield, but the script is gone.";
		return false;
	}
	// The generation is compared first, and the short circuit keeps `function` from being read
	// when the script has been reloaded. After that the script must still list this very function
	// under its name.
	if (s->get_generation() != generation || !s->member_functions.has(function->get_name()) || s->member_functions[function->get_name()] != function) {
		r_error = "Resumed a function after yield, but the script was reloaded since.";
		return false;
	}
	// The saved instance pointer is only compared, not followed: the owner is found by its id and
	// must still carry the same instance. Replacing the object's script therefore ends the
	// suspended call too.
	if (state.instance) {
		Object *owner = ObjectDB::get_instance(state.instance_id);
		if (!owner || owner->get_script_instance() != state.instance) {
			r_error = "Resumed a function after yield, but the class instance is gone.";
			return false;
		}
	}
	return true;
}

// Receives the signal's own arguments followed by the state that the yield bound to the
// connection, so at least one argument is expected.
Variant VXFunctionState::_signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = CE::CALL_OK;
	ERR_FAIL_COND_V(!function, Variant());
	if (p_argcount == 0) {
		r_error.error = CE::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = 1;
		return Variant();
	}
	Ref<VXFunctionState> self = *p_args[p_argcount - 1];
	if (self.is_null()) {
		r_error.error = CE::CALL_INVALID_ARGUMENT;
		r_error.argument = p_argcount - 1;
		r_error.expected = Variant::OBJECT;
		return Variant();
	}
	// What the yield evaluates to in the script: nil for a signal without arguments, the value
	// itself for one, and an array for more. A signal sent with 5 and 6 arrives as three arguments
	// and gives [5, 6].
	Variant arg;
	if (p_argcount == 2) {
		arg = *p_args[0];
	} else if (p_argcount > 2) {
		Array extra_args(true);
		for (int i = 0; i < p_argcount - 1; i++)
			extra_args.push_back(*p_args[i]);
		arg = extra_args;
	}
	return resume(arg);
}

// Continues the suspended call with `p_arg` as the value of the yield. If the code yields again,
// the return value is a new state and not this one; otherwise it is what the function returned. A
// second call on the same state is refused, because `function` is null by then.
Variant VXFunctionState::resume(const Variant &p_arg) {
	ERR_FAIL_COND_V(!function, Variant());
	String err;
	if (!_check_alive(err)) {
		// A state that cannot continue is spent: it reports itself as no longer valid and gives up
		// the values held in its frame copy.
		function = nullptr;
		state.stack.clear();
		ERR_EXPLAIN(err.utf8().get_data());
		ERR_FAIL_V(Variant());
	}
	// a state resumes once: cleared before the call so that the resumed
	// code cannot resume it again
	VXFunction *f = function;
	function = nullptr;
	// The running code may drop the last outside references to this state and to the script. Both
	// are held until the end because the state is still written to after the call and the function
	// belongs to the script.
	Ref<VXFunctionState> keep(this);
	Ref<Reference> keep_script = script_ref;
	state.result = p_arg;
	Variant::CallError ce;
	Variant ret = f->call(nullptr, nullptr, 0, ce, &state);
	// The call worked on copies of these values. Clearing them now releases the objects they refer
	// to, even if a script keeps the spent state around.
	state.result = Variant();
	state.stack.clear();
	state.self = Variant();
	return ret;
}

// True until the state has been resumed or found to be dead. It does not check whether script and
// instance still exist; that happens in `resume`.
bool VXFunctionState::is_valid() const {
	return function != nullptr;
}

void VXFunctionState::_bind_methods() {
	// The default value lets scripts write `resume()`, and the yield then evaluates to nil.
	ObjectTypeDB::bind_method(_MD("resume:Variant", "arg"), &VXFunctionState::resume, DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("is_valid"), &VXFunctionState::is_valid);
	MethodInfo mi;
	mi.name = "_signal_callback";
	// Bound with the raw argument form because the number of arguments depends on the signal.
	ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "_signal_callback", &VXFunctionState::_signal_callback, mi);
}

VXFunctionState::~VXFunctionState() {
}
