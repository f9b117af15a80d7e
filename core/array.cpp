#include "core/array.h"

#include "core/object.h"
#include "core/variant.h"
#include "core/vector.h"

// The block behind a shared array; unshared arrays have none.
struct ArrayPrivate {
	uint32_t refcount; // atomic: handles travel between threads in deferred calls
	Vector<Variant> array;
};

_FORCE_INLINE_ Vector<Variant> &Array::_elems() {
	return _p ? _p->array : _array;
}

_FORCE_INLINE_ const Vector<Variant> &Array::_elems() const {
	return _p ? _p->array : _array;
}

void Array::_unref() {
	ArrayPrivate *p = _p;
	if (!p)
		return;
	_p = nullptr;
	// the last handle frees without a locked instruction: no other handle
	// exists that could take a reference meanwhile
	if (__atomic_load_n(&p->refcount, __ATOMIC_ACQUIRE) == 1 || __atomic_sub_fetch(&p->refcount, 1, __ATOMIC_ACQ_REL) == 0)
		memdelete(p);
}

Variant &Array::operator[](int p_idx) {
	return _elems()[p_idx];
}

const Variant &Array::operator[](int p_idx) const {
	// through the read-only element access: a read never copies shared storage
	return _elems()[p_idx];
}

void Array::set(int p_idx, const Variant &p_value) {
	Vector<Variant> &a = _elems();
	ERR_FAIL_INDEX(p_idx, a.size());
	a.set(p_idx, p_value);
}

const Variant &Array::get(int p_idx) const {
	return operator[](p_idx);
}

int Array::size() const {
	return _elems().size();
}

bool Array::empty() const {
	return _elems().empty();
}

void Array::clear() {
	_elems().clear();
}

bool Array::operator==(const Array &p_array) const {
	if (is_same(p_array))
		return true;
	int n = size();
	if (n != p_array.size())
		return false;
	Variant::RecursionGuard guard;
	ERR_FAIL_COND_V(guard.exceeded(), false);
	const Variant *a = _elems().ptr();
	const Variant *b = p_array._elems().ptr();
	for (int i = 0; i < n; i++) {
		if (!(a[i] == b[i]))
			return false;
	}
	return true;
}

uint32_t Array::hash() const {
	Variant::RecursionGuard guard;
	ERR_FAIL_COND_V(guard.exceeded(), 0);
	uint32_t h = 177573;
	int n = size();
	const Variant *a = _elems().ptr();
	for (int i = 0; i < n; i++)
		h = hash_djb2_one_32(a[i].hash(), h);
	return h;
}

void Array::operator=(const Array &p_array) {
	if (this == &p_array)
		return;
	ArrayPrivate *from = p_array._p;
	if (from) {
		if (from == _p)
			return;
		// Take the reference first: p_array may live among the elements
		// released below.
		__atomic_add_fetch(&from->refcount, 1, __ATOMIC_ACQ_REL);
		_unref();
		_array.clear();
		_p = from;
		return;
	}
	// An unshared source: a copy-on-write copy of its elements, taken before
	// ours are released (p_array may be one of them).
	Vector<Variant> elems = p_array._array;
	_unref();
	_array = static_cast<Vector<Variant> &&>(elems);
}

void Array::push_back(const Variant &p_value) {
	_elems().push_back(p_value);
}

void Array::push_front(const Variant &p_value) {
	_elems().insert(0, p_value);
}

Variant Array::pop_back() {
	Vector<Variant> &a = _elems();
	int n = a.size();
	if (n == 0)
		return Variant();
	Variant ret = ((const Vector<Variant> &)a)[n - 1];
	a.resize(n - 1);
	return ret;
}

Variant Array::pop_front() {
	Vector<Variant> &a = _elems();
	if (a.empty())
		return Variant();
	Variant ret = ((const Vector<Variant> &)a)[0];
	a.remove(0);
	return ret;
}

Error Array::resize(int p_new_size) {
	return _elems().resize(p_new_size);
}

void Array::insert(int p_pos, const Variant &p_value) {
	_elems().insert(p_pos, p_value);
}

void Array::remove(int p_pos) {
	_elems().remove(p_pos);
}

void Array::erase(const Variant &p_value) {
	int idx = find(p_value);
	if (idx >= 0)
		_elems().remove(idx);
}

Variant Array::front() const {
	const Vector<Variant> &a = _elems();
	ERR_FAIL_COND_V(a.empty(), Variant());
	return a[0];
}

Variant Array::back() const {
	const Vector<Variant> &a = _elems();
	ERR_FAIL_COND_V(a.empty(), Variant());
	return a[a.size() - 1];
}

int Array::find(const Variant &p_value, int p_from) const {
	int n = size();
	if (p_from < 0)
		p_from += n;
	if (p_from < 0)
		p_from = 0;
	const Variant *a = _elems().ptr();
	for (int i = p_from; i < n; i++) {
		if (a[i] == p_value)
			return i;
	}
	return -1;
}

int Array::rfind(const Variant &p_value, int p_from) const {
	int n = size();
	if (n == 0)
		return -1;
	if (p_from < 0)
		p_from += n;
	if (p_from < 0 || p_from >= n)
		p_from = n - 1;
	const Variant *a = _elems().ptr();
	for (int i = p_from; i >= 0; i--) {
		if (a[i] == p_value)
			return i;
	}
	return -1;
}

int Array::find_last(const Variant &p_value) const {
	return rfind(p_value, -1);
}

int Array::count(const Variant &p_value) const {
	int n = size();
	int c = 0;
	const Variant *a = _elems().ptr();
	for (int i = 0; i < n; i++) {
		if (a[i] == p_value)
			c++;
	}
	return c;
}

bool Array::has(const Variant &p_value) const {
	return find(p_value) != -1;
}

void Array::invert() {
	_elems().invert();
}

const void *Array::id() const {
	if (_p)
		return _p;
	return _array.ptr();
}

// Introsort: median-of-three quicksort down to partitions of 16, heap sort
// past a depth of 2 * floor(log2(n)), then one insertion sort over the whole
// range. Every scan is bounded by the range, so a comparison that is not a
// consistent order (a script comparator, say) gives some permutation of the
// elements but never reads outside them.
namespace {

struct VariantLess {
	bool operator()(const Variant &a, const Variant &b) const { return a < b; }
};

struct CustomLess {
	Object *obj;
	ObjectID id;
	StringName func;
	bool operator()(const Variant &a, const Variant &b) const {
		// the comparator may free its own object: stop calling it then
		if (ObjectDB::get_instance(id) != obj)
			return false;
		const Variant *args[2] = { &a, &b };
		Variant::CallError err;
		Variant res = obj->call(func, args, 2, err);
		if (err.error != Variant::CallError::CALL_OK)
			return false;
		return res.operator bool();
	}
};

template <class C>
void sort_heap_sift(Variant *a, int start, int root, int n, const C &less) {
	for (;;) {
		int child = 2 * root + 1;
		if (child >= n)
			return;
		if (child + 1 < n && less(a[start + child], a[start + child + 1]))
			child++;
		if (!less(a[start + root], a[start + child]))
			return;
		SWAP(a[start + root], a[start + child]);
		root = child;
	}
}

template <class C>
void sort_heap(Variant *a, int lo, int hi, const C &less) {
	int n = hi - lo;
	for (int i = n / 2 - 1; i >= 0; i--)
		sort_heap_sift(a, lo, i, n, less);
	for (int end = n - 1; end > 0; end--) {
		SWAP(a[lo], a[lo + end]);
		sort_heap_sift(a, lo, 0, end, less);
	}
}

template <class C>
void sort_intro(Variant *a, int lo, int hi, int depth, const C &less) {
	while (hi - lo > 16) {
		if (depth-- == 0) {
			sort_heap(a, lo, hi, less);
			return;
		}
		int mid = lo + (hi - lo) / 2;
		if (less(a[mid], a[lo]))
			SWAP(a[mid], a[lo]);
		if (less(a[hi - 1], a[mid])) {
			SWAP(a[hi - 1], a[mid]);
			if (less(a[mid], a[lo]))
				SWAP(a[mid], a[lo]);
		}
		Variant pivot = a[mid];
		int i = lo, j = hi - 1;
		for (;;) {
			while (i < hi - 1 && less(a[i], pivot))
				i++;
			while (j > lo && less(pivot, a[j]))
				j--;
			if (i >= j)
				break;
			SWAP(a[i], a[j]);
			i++;
			j--;
		}
		int cut = j + 1;
		if (cut <= lo || cut >= hi)
			cut = mid; // a comparison that is not an order: still split
		if (cut - lo < hi - cut) {
			sort_intro(a, lo, cut, depth, less);
			lo = cut;
		} else {
			sort_intro(a, cut, hi, depth, less);
			hi = cut;
		}
	}
}

template <class C>
void sort_insertion(Variant *a, int n, const C &less) {
	for (int i = 1; i < n; i++) {
		Variant v = a[i];
		int j = i;
		while (j > 0 && less(v, a[j - 1])) {
			a[j] = a[j - 1];
			j--;
		}
		a[j] = v;
	}
}

template <class C>
void sort_block(Variant *a, int n, const C &less) {
	int lg = 0;
	for (int k = n; k > 1; k >>= 1)
		lg++;
	sort_intro(a, 0, n, 2 * lg, less);
	sort_insertion(a, n, less);
}

} // namespace

void Array::sort() {
	Vector<Variant> &v = _elems();
	int n = v.size();
	if (n < 2)
		return;
	Variant *a = v.ptrw();
	ERR_FAIL_COND(!a);
	sort_block(a, n, VariantLess());
}

void Array::sort_custom(Object *p_obj, const StringName &p_function) {
	ERR_FAIL_NULL(p_obj);
	CustomLess less;
	less.obj = p_obj;
	less.id = p_obj->get_instance_ID();
	less.func = p_function;
	int n = size();
	if (n < 2)
		return;
	// The comparator is script code that may change this very array: sort a
	// private copy and store it back when done.
	Vector<Variant> work = _elems();
	Variant *a = work.ptrw();
	ERR_FAIL_COND(!a);
	sort_block(a, n, less);
	_elems() = static_cast<Vector<Variant> &&>(work);
}

Array::Array(const Array &p_from) :
		_p(p_from._p) {
	if (_p)
		__atomic_add_fetch(&_p->refcount, 1, __ATOMIC_ACQ_REL);
	else
		_array = p_from._array; // copy-on-write: neither sees the other's writes
}

Array::Array(bool p_shared) {
	if (p_shared) {
		_p = memnew(ArrayPrivate);
		_p->refcount = 1;
	}
}

Array::~Array() {
	_unref();
}
