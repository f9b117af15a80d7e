#ifndef VX_SELF_LIST_H
#define VX_SELF_LIST_H

#include "core/error_macros.h"
#include "core/typedefs.h"

// An intrusive doubly linked list: the element holds its own link (a
// SelfList member pointing back at it), so adding and removing allocate
// nothing and an element knows whether it is in the list. Elements are
// kept in the order they were added (or put first with add_first).
template <class T>
class SelfList {
public:
	class List {
		SelfList<T> *_first = nullptr;
		SelfList<T> *_last = nullptr;

	public:
		void add(SelfList<T> *p_elem) {
			ERR_FAIL_COND(p_elem->_root);
			p_elem->_root = this;
			p_elem->_next = nullptr;
			p_elem->_prev = _last;
			if (_last)
				_last->_next = p_elem;
			else
				_first = p_elem;
			_last = p_elem;
		}

		void add_first(SelfList<T> *p_elem) {
			ERR_FAIL_COND(p_elem->_root);
			p_elem->_root = this;
			p_elem->_prev = nullptr;
			p_elem->_next = _first;
			if (_first)
				_first->_prev = p_elem;
			else
				_last = p_elem;
			_first = p_elem;
		}

		void remove(SelfList<T> *p_elem) {
			ERR_FAIL_COND(p_elem->_root != this);
			if (p_elem->_next)
				p_elem->_next->_prev = p_elem->_prev;
			else
				_last = p_elem->_prev;
			if (p_elem->_prev)
				p_elem->_prev->_next = p_elem->_next;
			else
				_first = p_elem->_next;
			p_elem->_next = nullptr;
			p_elem->_prev = nullptr;
			p_elem->_root = nullptr;
		}

		_FORCE_INLINE_ SelfList<T> *first() { return _first; }
		_FORCE_INLINE_ const SelfList<T> *first() const { return _first; }
		_FORCE_INLINE_ bool empty() const { return _first == nullptr; }

		~List() {
			// Elements still in the list are let go.
			while (_first)
				remove(_first);
		}
	};

private:
	List *_root = nullptr;
	T *_self;
	SelfList<T> *_next = nullptr;
	SelfList<T> *_prev = nullptr;

public:
	_FORCE_INLINE_ bool in_list() const { return _root != nullptr; }
	_FORCE_INLINE_ SelfList<T> *next() { return _next; }
	_FORCE_INLINE_ SelfList<T> *prev() { return _prev; }
	_FORCE_INLINE_ const SelfList<T> *next() const { return _next; }
	_FORCE_INLINE_ const SelfList<T> *prev() const { return _prev; }
	_FORCE_INLINE_ T *self() const { return _self; }

	_FORCE_INLINE_ SelfList(T *p_self) : _self(p_self) {}

	_FORCE_INLINE_ ~SelfList() {
		if (_root)
			_root->remove(this);
	}
};

#endif
