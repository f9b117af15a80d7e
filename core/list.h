/*
 * Implements a doubly linked list whose bookkeeping (both ends and the count) sits in a separately
 * allocated _Data record. The record appears with the first insertion, and each Element points to
 * it, which lets an element erase itself without knowing its List and lets the list reject
 * elements of another one. List::erase() frees the record along with the last element, while
 * Element::erase() leaves it, so empty means either no record or a count of zero. Moving,
 * swapping, inverting and sorting only relink elements, so pointers to them stay valid.
 */
#ifndef VX_LIST_H
#define VX_LIST_H

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/typedefs.h"

struct _ListDefaultLess {
	template <class T>
	_ALWAYS_INLINE_ bool operator()(const T &a, const T &b) const { return a < b; }
};

// Doubly linked list with a size count. Elements stay where they are while
// others are added or removed, so the usual way to erase while iterating is
//   for (E = l.front(); E;) { N = E->next(); if (...) l.erase(E); E = N; }
// Copying a List copies the elements.
template <class T>
class List {
	struct _Data;

public:
	class Element {
		friend class List<T>;

		T value;
		Element *next_ptr = nullptr;
		Element *prev_ptr = nullptr;
		_Data *data = nullptr;

	public:
		_ALWAYS_INLINE_ const Element *next() const { return next_ptr; }
		_ALWAYS_INLINE_ Element *next() { return next_ptr; }
		_ALWAYS_INLINE_ const Element *prev() const { return prev_ptr; }
		_ALWAYS_INLINE_ Element *prev() { return prev_ptr; }

		_ALWAYS_INLINE_ const T &operator*() const { return value; }
		_ALWAYS_INLINE_ const T *operator->() const { return &value; }
		_ALWAYS_INLINE_ T &operator*() { return value; }
		_ALWAYS_INLINE_ T *operator->() { return &value; }

		_ALWAYS_INLINE_ T &get() { return value; }
		_ALWAYS_INLINE_ const T &get() const { return value; }
		_ALWAYS_INLINE_ void set(const T &p_value) { value = p_value; }

		// Removes this element from its list and frees it.
		void erase() { data->erase(this); }

		// Leaves value default-constructed until the insertion assigns it, so T needs a default
		// constructor as well as assignment.
		Element() {}
	};

private:
	struct _Data {
		Element *first = nullptr;
		Element *last = nullptr;
		int size_cache = 0;

		bool erase(const Element *p_I) {
			ERR_FAIL_COND_V(!p_I, false);
			ERR_FAIL_COND_V(p_I->data != this, false);

			// Both ends are tested separately because a sole element is first and last at once;
			// both then become null. The links are read from p_I, so freeing it has to come last.
			if (first == p_I)
				first = p_I->next_ptr;
			if (last == p_I)
				last = p_I->prev_ptr;
			if (p_I->prev_ptr)
				p_I->prev_ptr->next_ptr = p_I->next_ptr;
			if (p_I->next_ptr)
				p_I->next_ptr->prev_ptr = p_I->prev_ptr;

			memdelete(const_cast<Element *>(p_I));
			size_cache--;
			return true;
		}
	};

	_Data *_data = nullptr;

	bool _ensure_data() {
		if (!_data) {
			_data = memnew(_Data);
			ERR_FAIL_COND_V(!_data, false);
		}
		return true;
	}

	// Takes the element out of the chain without freeing it or touching the count; the move
	// methods must link it in again.
	void _unlink(Element *p_E) {
		if (_data->first == p_E)
			_data->first = p_E->next_ptr;
		if (_data->last == p_E)
			_data->last = p_E->prev_ptr;
		if (p_E->prev_ptr)
			p_E->prev_ptr->next_ptr = p_E->next_ptr;
		if (p_E->next_ptr)
			p_E->next_ptr->prev_ptr = p_E->prev_ptr;
		// move_to_back() relies on next_ptr being null after this, and move_to_front() on
		// prev_ptr.
		p_E->next_ptr = nullptr;
		p_E->prev_ptr = nullptr;
	}

public:
	_ALWAYS_INLINE_ const Element *front() const { return _data ? _data->first : nullptr; }
	_ALWAYS_INLINE_ Element *front() { return _data ? _data->first : nullptr; }
	_ALWAYS_INLINE_ const Element *back() const { return _data ? _data->last : nullptr; }
	_ALWAYS_INLINE_ Element *back() { return _data ? _data->last : nullptr; }

	Element *push_back(const T &value) {
		if (!_ensure_data())
			return nullptr;
		Element *n = memnew(Element);
		ERR_FAIL_COND_V(!n, nullptr);
		n->value = value;
		n->prev_ptr = _data->last;
		n->next_ptr = nullptr;
		n->data = _data;
		if (_data->last)
			_data->last->next_ptr = n;
		_data->last = n;
		if (!_data->first)
			_data->first = n;
		_data->size_cache++;
		return n;
	}

	void pop_back() {
		if (_data && _data->last)
			erase(_data->last);
	}

	Element *push_front(const T &value) {
		if (!_ensure_data())
			return nullptr;
		Element *n = memnew(Element);
		ERR_FAIL_COND_V(!n, nullptr);
		n->value = value;
		n->prev_ptr = nullptr;
		n->next_ptr = _data->first;
		n->data = _data;
		if (_data->first)
			_data->first->prev_ptr = n;
		_data->first = n;
		if (!_data->last)
			_data->last = n;
		_data->size_cache++;
		return n;
	}

	void pop_front() {
		if (_data && _data->first)
			erase(_data->first);
	}

	// Inserts after p_element (at the back when it is null).
	Element *insert_after(Element *p_element, const T &p_value) {
		if (!p_element)
			return push_back(p_value);
		ERR_FAIL_COND_V(!_data || p_element->data != _data, nullptr);
		Element *n = memnew(Element);
		ERR_FAIL_COND_V(!n, nullptr);
		n->value = p_value;
		n->prev_ptr = p_element;
		n->next_ptr = p_element->next_ptr;
		n->data = _data;
		if (p_element->next_ptr)
			p_element->next_ptr->prev_ptr = n;
		else
			_data->last = n;
		p_element->next_ptr = n;
		_data->size_cache++;
		return n;
	}

	// Inserts before p_element (at the front when it is null).
	Element *insert_before(Element *p_element, const T &p_value) {
		if (!p_element)
			return push_front(p_value);
		ERR_FAIL_COND_V(!_data || p_element->data != _data, nullptr);
		Element *n = memnew(Element);
		ERR_FAIL_COND_V(!n, nullptr);
		n->value = p_value;
		n->prev_ptr = p_element->prev_ptr;
		n->next_ptr = p_element;
		n->data = _data;
		if (p_element->prev_ptr)
			p_element->prev_ptr->next_ptr = n;
		else
			_data->first = n;
		p_element->prev_ptr = n;
		_data->size_cache++;
		return n;
	}

	// The first element equal to the value, or null.
	template <class T_v>
	Element *find(const T_v &p_val) {
		Element *it = front();
		while (it) {
			if (it->value == p_val)
				return it;
			it = it->next();
		}
		return nullptr;
	}

	template <class T_v>
	const Element *find(const T_v &p_val) const {
		return const_cast<List *>(this)->find(p_val);
	}

	// Removes and frees an element of this list; false (with a report) for
	// an element of another list.
	bool erase(const Element *p_I) {
		if (!_data) {
			// Without a record no element can belong here, so a non-null one is reported; null
			// just returns false.
			ERR_FAIL_COND_V(p_I, false);
			return false;
		}
		bool ret = _data->erase(p_I);
		if (_data->size_cache == 0) {
			memdelete(_data);
			_data = nullptr;
		}
		return ret;
	}

	// Removes the first element equal to the value.
	bool erase(const T &value) {
		Element *I = find(value);
		return I ? erase(I) : false;
	}

	_ALWAYS_INLINE_ bool empty() const { return (!_data || !_data->size_cache); }

	void clear() {
		while (front())
			erase(front());
	}

	_ALWAYS_INLINE_ int size() const { return _data ? _data->size_cache : 0; }

	void swap(Element *p_A, Element *p_B) {
		ERR_FAIL_COND(!p_A || !p_B);
		ERR_FAIL_COND(p_A->data != _data);
		ERR_FAIL_COND(p_B->data != _data);
		if (p_A == p_B)
			return;
		// Relink p_B where p_A was and the other way round.
		Element *A_prev = p_A->prev_ptr;
		Element *B_prev = p_B->prev_ptr;
		if (A_prev == p_B) {
			move_before(p_A, p_B);
			return;
		}
		// The two-move path below would fail here: with p_A right before p_B, the saved A_next is
		// p_B itself, and the second move would do nothing.
		if (B_prev == p_A) {
			move_before(p_B, p_A);
			return;
		}
		// Saved before the first move changes it, as it marks where p_B goes. Swapping 1 and 3 in
		// 1 2 3 4 gives 2 1 3 4, then 3 goes before 2: 3 2 1 4.
		Element *A_next = p_A->next_ptr;
		move_before(p_A, p_B);
		if (A_next)
			move_before(p_B, A_next);
		else
			move_to_back(p_B);
	}

	// Moves p_value right before p_where (both of this list).
	void move_before(Element *value, Element *where) {
		ERR_FAIL_COND(!value || !where);
		ERR_FAIL_COND(value->data != _data || where->data != _data);
		if (value == where)
			return;
		// Has to precede reading where->prev_ptr: if value already sits right before where,
		// unlinking moves that pointer past value, which would otherwise be linked to itself.
		_unlink(value);
		value->next_ptr = where;
		value->prev_ptr = where->prev_ptr;
		if (where->prev_ptr)
			where->prev_ptr->next_ptr = value;
		else
			_data->first = value;
		where->prev_ptr = value;
	}

	void move_to_back(Element *p_I) {
		ERR_FAIL_COND(!p_I || p_I->data != _data);
		// Already last. Past this point another element follows p_I, so _data->last cannot be null
		// after the unlink.
		if (!p_I->next_ptr)
			return;
		_unlink(p_I);
		p_I->prev_ptr = _data->last;
		_data->last->next_ptr = p_I;
		_data->last = p_I;
	}

	void move_to_front(Element *p_I) {
		ERR_FAIL_COND(!p_I || p_I->data != _data);
		if (!p_I->prev_ptr)
			return;
		_unlink(p_I);
		p_I->next_ptr = _data->first;
		_data->first->prev_ptr = p_I;
		_data->first = p_I;
	}

	void invert() {
		if (!_data)
			return;
		Element *E = _data->first;
		while (E) {
			Element *n = E->next_ptr;
			E->next_ptr = E->prev_ptr;
			E->prev_ptr = n;
			E = n;
		}
		SWAP(_data->first, _data->last);
	}

	// Index access walks the list (O(n)).
	T &operator[](int p_index) {
		// Returned for an index outside 0 to size() - 1; it is one object shared by all such calls
		// for the same T.
		static T dummy;
		ERR_FAIL_INDEX_V(p_index, size(), dummy);
		Element *I = front();
		for (int c = 0; c < p_index; c++)
			I = I->next_ptr;
		return I->value;
	}
	const T &operator[](int p_index) const {
		static T dummy;
		ERR_FAIL_INDEX_V(p_index, size(), dummy);
		const Element *I = front();
		for (int c = 0; c < p_index; c++)
			I = I->next_ptr;
		return I->value;
	}

	void operator=(const List &p_list) {
		// Assigning a list to itself would otherwise clear the source before the copy.
		if (&p_list == this)
			return;
		clear();
		for (const Element *it = p_list.front(); it; it = it->next())
			push_back(it->value);
	}

	// Stable merge sort by the comparator's less-than; elements keep their
	// addresses.
	template <class C>
	void sort_custom() {
		int n = size();
		if (n < 2)
			return;
		C less;
		Element *head = _data->first;
		// Merges bottom up: each pass joins neighbouring sorted runs of width elements into runs
		// twice as long, so 5 elements take passes of width 1, 2 and 4. Only links change, so no
		// extra storage is needed.
		for (int width = 1; width < n; width *= 2) {
			Element *result_head = nullptr;
			Element *result_tail = nullptr;
			Element *p = head;
			while (p) {
				Element *q = p;
				int psize = 0;
				for (int i = 0; i < width && q; i++) {
					psize++;
					q = q->next_ptr;
				}
				// An upper limit only: the second run may be shorter, so q being null ends it as
				// well.
				int qsize = width;
				while (psize > 0 || (qsize > 0 && q)) {
					Element *e;
					if (psize == 0) {
						e = q;
						q = q->next_ptr;
						qsize--;
					} else if (qsize == 0 || !q) {
						e = p;
						p = p->next_ptr;
						psize--;
					} else if (less(q->value, p->value)) {
						e = q;
						q = q->next_ptr;
						qsize--;
					} else {
						// Equal values come here, so the one from the earlier run goes first,
						// which keeps the sort stable.
						e = p;
						p = p->next_ptr;
						psize--;
					}
					e->prev_ptr = result_tail;
					if (result_tail)
						result_tail->next_ptr = e;
					else
						result_head = e;
					result_tail = e;
				}
				p = q;
			}
			// The tail may still hold a link from before the merge. For 3 1 2, the second pass
			// merges 1 3 with 2, and 3 still points to 2; without this the chain would loop.
			result_tail->next_ptr = nullptr;
			head = result_head;
		}
		_data->first = head;
		Element *e = head;
		while (e->next_ptr)
			e = e->next_ptr;
		_data->last = e;
	}

	void sort() { sort_custom<_ListDefaultLess>(); }

	List(const List &p_list) {
		for (const Element *it = p_list.front(); it; it = it->next())
			push_back(it->value);
	}
	List() {}
	~List() {
		clear();
		// clear() stops at once when there is no element, so a record left empty by
		// Element::erase() is freed here.
		if (_data) {
			memdelete(_data);
		}
	}
};

#endif
