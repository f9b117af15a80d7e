/*
 * Keeps unique values in sorted order on top of the _RBTree and _RBNode types that come in through
 * core/map.h. The tree is allocated by the first insert, so a set never filled holds just a null
 * pointer, and code that reads the tree has to allow for that. Searches end at the tree's nil
 * node, while walks from front() with next() end at a null pointer.
 */
#ifndef VX_SET_H
#define VX_SET_H

#include "core/map.h"

// Ordered set (red-black tree) ordered by C (the value's less-than by
// default). Copying a Set copies the values.
template <class T, class C = Comparator<T>>
class Set {
public:
	class Element : public _RBNode {
		friend class Set<T, C>;
		T value;

	public:
		const Element *next() const { return static_cast<const Element *>(next_ptr); }
		Element *next() { return static_cast<Element *>(next_ptr); }
		const Element *prev() const { return static_cast<const Element *>(prev_ptr); }
		Element *prev() { return static_cast<Element *>(prev_ptr); }
		const T &get() const { return value; }
		Element() {}
	};

private:
	_RBTree *_data = nullptr;

public:
	const Element *find(const T &p_value) const {
		if (!_data)
			return nullptr;
		C less;
		_RBNode *node = _data->root;
		while (node != &_data->nil) {
			const T &v = static_cast<Element *>(node)->value;
			// Equality comes from less alone: if neither value is less than the other they match,
			// so T needs no == operator.
			if (less(p_value, v))
				node = node->left;
			else if (less(v, p_value))
				node = node->right;
			else
				return static_cast<Element *>(node);
		}
		return nullptr;
	}
	Element *find(const T &p_value) { return const_cast<Element *>(static_cast<const Set *>(this)->find(p_value)); }

	// The element with the smallest value >= p_value.
	Element *lower_bound(const T &p_value) const {
		if (!_data)
			return nullptr;
		C less;
		_RBNode *node = _data->root;
		_RBNode *best = nullptr;
		while (node != &_data->nil) {
			const T &v = static_cast<Element *>(node)->value;
			if (less(v, p_value)) {
				node = node->right;
			} else {
				// This value fits, but a smaller one may lie to the left. With 10, 20, 30 stored
				// and p_value 15, the search ends with 20 as best; for 31 best stays null.
				best = node;
				node = node->left;
			}
		}
		return static_cast<Element *>(best);
	}

	// Inserts the value (an equal value already present is kept).
	Element *insert(const T &p_value) {
		if (!_data) {
			_data = memnew(_RBTree);
			ERR_FAIL_COND_V(!_data, nullptr);
		}
		C less;
		_RBNode *parent = &_data->nil;
		_RBNode *node = _data->root;
		bool left = false;
		while (node != &_data->nil) {
			// Remembers the last real node and, in left, the side taken, which is where
			// insert_at() hangs the new one. An empty tree leaves parent at nil.
			parent = node;
			Element *e = static_cast<Element *>(node);
			if (less(p_value, e->value)) {
				node = node->left;
				left = true;
			} else if (less(e->value, p_value)) {
				node = node->right;
				left = false;
			} else
				return e;
		}
		Element *n = memnew(Element);
		ERR_FAIL_COND_V(!n, nullptr);
		n->value = p_value;
		_data->insert_at(n, parent, left);
		return n;
	}

	void erase(Element *p_element) {
		ERR_FAIL_COND(!_data || !p_element);
		_data->remove(p_element);
		memdelete(p_element);
	}

	bool erase(const T &p_value) {
		Element *e = find(p_value);
		if (!e)
			return false;
		erase(e);
		return true;
	}

	bool has(const T &p_value) const { return find(p_value) != nullptr; }

	Element *front() const { return _data ? static_cast<Element *>(_data->first) : nullptr; }
	Element *back() const { return _data ? static_cast<Element *>(_data->last) : nullptr; }

	bool empty() const { return !_data || _data->size_cache == 0; }
	int size() const { return _data ? _data->size_cache : 0; }

	void clear() {
		if (!_data)
			return;
		_RBNode *n = _data->first;
		while (n) {
			// The link must be read before the node is freed.
			_RBNode *nx = n->next_ptr;
			memdelete(static_cast<Element *>(n));
			n = nx;
		}
		memdelete(_data);
		_data = nullptr;
	}

	bool _is_valid_tree() const { return !_data || (_data->root->color == _RBNode::BLACK && _data->_check(_data->root) > 0); }

	void operator=(const Set &p_set) {
		// Without this test clear() would destroy the values about to be copied.
		if (&p_set == this)
			return;
		clear();
		for (const Element *e = p_set.front(); e; e = e->next())
			insert(e->value);
	}

	Set(const Set &p_set) {
		for (const Element *e = p_set.front(); e; e = e->next())
			insert(e->value);
	}
	Set() {}
	~Set() { clear(); }
};

#endif
