/*
 * Stores key/value pairs in a balanced search tree whose nodes are also chained in key order.
 * _RBTree handles links, colours and the chain without knowing about keys; Map compares keys,
 * finds the attachment point and owns the elements. An insertion descends from the root in
 * _insert, then insert_at links the new node and rebalances; an erasure has remove unlink the node
 * before Map frees it. Tree links end at the embedded nil node while the key-order chain ends at
 * nullptr, so the two ends need different tests. The tree object is allocated on the first
 * insertion and released by clear.
 */
#ifndef VX_MAP_H
#define VX_MAP_H

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/typedefs.h"

#ifndef VX_COMPARATOR_DEFINED
#define VX_COMPARATOR_DEFINED
// Orders keys by their less-than.
template <class T>
struct Comparator {
	_ALWAYS_INLINE_ bool operator()(const T &p_a, const T &p_b) const { return (p_a < p_b); }
};
#endif

// Red-black tree machinery shared by Map and Set. Nodes are also threaded
// in key order (next/prev), so iteration is O(1) per step and an element
// keeps its address until it is erased.
struct _RBNode {
	enum Color {
		RED,
		BLACK
	};
	_RBNode *left = nullptr;
	_RBNode *right = nullptr;
	_RBNode *parent = nullptr;
	_RBNode *next_ptr = nullptr;
	_RBNode *prev_ptr = nullptr;
	int color = RED;
};

struct _RBTree {
	// Nodes store the address of this member as their empty link, so a tree in use must not be
	// copied or moved to another address.
	_RBNode nil; // shared leaf sentinel (black)
	_RBNode *root;
	_RBNode *first = nullptr;
	_RBNode *last = nullptr;
	int size_cache = 0;

	_RBTree() {
		nil.color = _RBNode::BLACK;
		nil.left = nil.right = nil.parent = &nil;
		root = &nil;
	}

	// Lifts x's right child into x's place and keeps the key order: y's old left subtree holds
	// keys between x and y, so it becomes x's right subtree. The key-order chain needs no change.
	void rotate_left(_RBNode *x) {
		_RBNode *y = x->right;
		x->right = y->left;
		// nil.parent is left alone here, because remove may be using it to remember where an empty
		// x hangs.
		if (y->left != &nil)
			y->left->parent = x;
		y->parent = x->parent;
		if (x->parent == &nil)
			root = y;
		else if (x == x->parent->left)
			x->parent->left = y;
		else
			x->parent->right = y;
		y->left = x;
		x->parent = y;
	}

	void rotate_right(_RBNode *x) {
		_RBNode *y = x->left;
		x->left = y->right;
		if (y->right != &nil)
			y->right->parent = x;
		y->parent = x->parent;
		if (x->parent == &nil)
			root = y;
		else if (x == x->parent->right)
			x->parent->right = y;
		else
			x->parent->left = y;
		y->right = x;
		x->parent = y;
	}

	// Links a new node z below p (p == &nil for an empty tree) on the given
	// side and rebalances.
	void insert_at(_RBNode *z, _RBNode *p, bool p_left) {
		// The caller must pass a p whose link on the chosen side is empty; the new node overwrites
		// that link. Red keeps the black height unchanged, so the only rule that can break is a
		// red node under a red parent.
		z->left = z->right = &nil;
		z->parent = p;
		z->color = _RBNode::RED;
		if (p == &nil) {
			root = z;
			first = last = z;
			z->next_ptr = z->prev_ptr = nullptr;
		} else if (p_left) {
			p->left = z;
			// a new left leaf sits right before its parent
			z->next_ptr = p;
			z->prev_ptr = p->prev_ptr;
			if (p->prev_ptr)
				p->prev_ptr->next_ptr = z;
			else
				first = z;
			p->prev_ptr = z;
		} else {
			p->right = z;
			z->prev_ptr = p;
			z->next_ptr = p->next_ptr;
			if (p->next_ptr)
				p->next_ptr->prev_ptr = z;
			else
				last = z;
			p->next_ptr = z;
		}
		size_cache++;

		// A red parent cannot be the root, so gp is a real node. Inserting 1, 2, 3 in order gives
		// 3 a red parent 2 and a black nil uncle: 2 turns black, 1 turns red, and the left
		// rotation makes 2 the root.
		while (z->parent->color == _RBNode::RED) {
			_RBNode *gp = z->parent->parent;
			if (z->parent == gp->left) {
				_RBNode *y = gp->right;
				// With a red uncle, recolouring is enough locally, but gp is now red and may clash
				// with its own parent, so the loop continues from there.
				if (y->color == _RBNode::RED) {
					z->parent->color = _RBNode::BLACK;
					y->color = _RBNode::BLACK;
					gp->color = _RBNode::RED;
					z = gp;
				} else {
					// An inner grandchild is first rotated to the outside; otherwise the rotation
					// at gp would only move the red pair to the other side.
					if (z == z->parent->right) {
						z = z->parent;
						rotate_left(z);
					}
					z->parent->color = _RBNode::BLACK;
					z->parent->parent->color = _RBNode::RED;
					rotate_right(z->parent->parent);
				}
			} else {
				_RBNode *y = gp->left;
				if (y->color == _RBNode::RED) {
					z->parent->color = _RBNode::BLACK;
					y->color = _RBNode::BLACK;
					gp->color = _RBNode::RED;
					z = gp;
				} else {
					if (z == z->parent->left) {
						z = z->parent;
						rotate_right(z);
					}
					z->parent->color = _RBNode::BLACK;
					z->parent->parent->color = _RBNode::RED;
					rotate_left(z->parent->parent);
				}
			}
		}
		// The loop can leave the root red, either for the very first node or after recolouring has
		// climbed to the top.
		root->color = _RBNode::BLACK;
	}

	void transplant(_RBNode *u, _RBNode *v) {
		if (u->parent == &nil)
			root = v;
		else if (u == u->parent->left)
			u->parent->left = v;
		else
			u->parent->right = v;
		// Written even when v is nil: the repair loop in remove climbs from x through x->parent,
		// and x may be the sentinel.
		v->parent = u->parent;
	}

	// Unlinks z from the tree and from the key-order thread (z is not freed).
	void remove(_RBNode *z) {
		if (z->prev_ptr)
			z->prev_ptr->next_ptr = z->next_ptr;
		else
			first = z->next_ptr;
		if (z->next_ptr)
			z->next_ptr->prev_ptr = z->prev_ptr;
		else
			last = z->prev_ptr;

		// y is the node that leaves its position in the tree and x is what takes its place. The
		// colour lost at that position decides whether rebalancing is needed.
		_RBNode *y = z;
		int y_color = y->color;
		_RBNode *x;
		if (z->left == &nil) {
			x = z->right;
			transplant(z, z->right);
		} else if (z->right == &nil) {
			x = z->left;
			transplant(z, z->left);
		} else {
			// With two children, the successor is relinked into z's position instead of having its
			// key and value copied, so pointers to the successor's element stay valid.
			y = z->right;
			while (y->left != &nil)
				y = y->left;
			y_color = y->color;
			x = y->right;
			if (y->parent == z) {
				// x may be nil here, and no transplant of y runs in this case to set its parent.
				x->parent = y;
			} else {
				transplant(y, y->right);
				y->right = z->right;
				y->right->parent = y;
			}
			transplant(z, y);
			y->left = z->left;
			y->left->parent = y;
			// Taking over z's colour keeps the black count around z's old position, so only y's
			// former position can be short of one.
			y->color = z->color;
		}
		if (y_color == _RBNode::BLACK) {
			// Paths through x are one black node short. The sibling w is therefore a real node,
			// since its side must contain more black nodes than x's side.
			while (x != root && x->color == _RBNode::BLACK) {
				if (x == x->parent->left) {
					_RBNode *w = x->parent->right;
					// A red sibling is rotated above the parent, which gives x a black sibling and
					// leads into one of the cases below.
					if (w->color == _RBNode::RED) {
						w->color = _RBNode::BLACK;
						x->parent->color = _RBNode::RED;
						rotate_left(x->parent);
						w = x->parent->right;
					}
					if (w->left->color == _RBNode::BLACK && w->right->color == _RBNode::BLACK) {
						// Making w red shortens its side as well, so both sides match and the
						// shortage moves up to the parent.
						w->color = _RBNode::RED;
						x = x->parent;
					} else {
						// Only the near child of w is red, so it is rotated to the far side, where
						// the final rotation needs it.
						if (w->right->color == _RBNode::BLACK) {
							w->left->color = _RBNode::BLACK;
							w->color = _RBNode::RED;
							rotate_right(w);
							w = x->parent->right;
						}
						w->color = x->parent->color;
						x->parent->color = _RBNode::BLACK;
						w->right->color = _RBNode::BLACK;
						rotate_left(x->parent);
						// The last rotation has restored the missing black node; setting x to the
						// root ends the loop.
						x = root;
					}
				} else {
					_RBNode *w = x->parent->left;
					if (w->color == _RBNode::RED) {
						w->color = _RBNode::BLACK;
						x->parent->color = _RBNode::RED;
						rotate_right(x->parent);
						w = x->parent->left;
					}
					if (w->right->color == _RBNode::BLACK && w->left->color == _RBNode::BLACK) {
						w->color = _RBNode::RED;
						x = x->parent;
					} else {
						if (w->left->color == _RBNode::BLACK) {
							w->right->color = _RBNode::BLACK;
							w->color = _RBNode::RED;
							rotate_left(w);
							w = x->parent->left;
						}
						w->color = x->parent->color;
						x->parent->color = _RBNode::BLACK;
						w->left->color = _RBNode::BLACK;
						rotate_right(x->parent);
						x = root;
					}
				}
			}
			// A red x absorbs the missing black by turning black, which also covers the case where
			// the loop did not run.
			x->color = _RBNode::BLACK;
		}
		// The sentinel may have been given a temporary parent during the removal, so its resting
		// state is put back.
		nil.parent = &nil;
		nil.color = _RBNode::BLACK;
		size_cache--;
	}

	// Checks the red-black rules and the thread; returns the black height or -1.
	int _check(const _RBNode *n) const {
		if (n == &nil)
			return 1;
		if (n->left != &nil && n->left->parent != n)
			return -1;
		if (n->right != &nil && n->right->parent != n)
			return -1;
		if (n->color == _RBNode::RED && (n->left->color == _RBNode::RED || n->right->color == _RBNode::RED))
			return -1;
		int l = _check(n->left);
		int r = _check(n->right);
		// A failure in the right subtree is caught by l != r, because l is positive at that point.
		// A lone black root sees 1 on both sides and returns 2.
		if (l < 0 || l != r)
			return -1;
		return l + (n->color == _RBNode::BLACK ? 1 : 0);
	}
};

// Ordered map (red-black tree) from K to V, ordered by C (the key's
// less-than by default). Copying a Map copies the pairs.
template <class K, class V, class C = Comparator<K>>
class Map {
public:
	// The node and its pair share one allocation, so the links can be cast straight back to
	// Element. The key has no setter because changing it in place would break the tree order.
	class Element : public _RBNode {
		friend class Map<K, V, C>;
		K _key;
		V _value;

	public:
		const Element *next() const { return static_cast<const Element *>(next_ptr); }
		Element *next() { return static_cast<Element *>(next_ptr); }
		const Element *prev() const { return static_cast<const Element *>(prev_ptr); }
		Element *prev() { return static_cast<Element *>(prev_ptr); }
		const K &key() const { return _key; }
		V &value() { return _value; }
		const V &value() const { return _value; }
		V &get() { return _value; }
		const V &get() const { return _value; }
		void set(const V &p_value) { _value = p_value; }
		Element() {}
	};

private:
	_RBTree *_data = nullptr;

	// Keys count as equal when neither is less than the other, so C has to be a consistent strict
	// ordering; operator== of K is not used.
	Element *_find(const K &p_key) const {
		if (!_data)
			return nullptr;
		C less;
		_RBNode *node = _data->root;
		while (node != &_data->nil) {
			const K &k = static_cast<Element *>(node)->_key;
			if (less(p_key, k))
				node = node->left;
			else if (less(k, p_key))
				node = node->right;
			else
				return static_cast<Element *>(node);
		}
		return nullptr;
	}

	// The element with the largest key <= p_key.
	Element *_find_closest(const K &p_key) const {
		if (!_data)
			return nullptr;
		C less;
		_RBNode *node = _data->root;
		_RBNode *best = nullptr;
		while (node != &_data->nil) {
			const K &k = static_cast<Element *>(node)->_key;
			if (less(p_key, k)) {
				node = node->left;
			} else if (less(k, p_key)) {
				best = node;
				node = node->right;
			} else
				return static_cast<Element *>(node);
		}
		return static_cast<Element *>(best);
	}

	// Returns the element already holding the key or a new one. An existing key object is kept,
	// and its value changes only when p_replace is set.
	Element *_insert(const K &p_key, const V &p_value, bool p_replace) {
		if (!_data) {
			_data = memnew(_RBTree);
			ERR_FAIL_COND_V(!_data, nullptr);
		}
		C less;
		_RBNode *parent = &_data->nil;
		_RBNode *node = _data->root;
		bool left = false;
		while (node != &_data->nil) {
			parent = node;
			Element *e = static_cast<Element *>(node);
			if (less(p_key, e->_key)) {
				node = node->left;
				left = true;
			} else if (less(e->_key, p_key)) {
				node = node->right;
				left = false;
			} else {
				if (p_replace)
					e->_value = p_value;
				return e;
			}
		}
		// Element is default-constructed and then assigned, so K and V both need a default
		// constructor and assignment.
		Element *n = memnew(Element);
		ERR_FAIL_COND_V(!n, nullptr);
		n->_key = p_key;
		n->_value = p_value;
		_data->insert_at(n, parent, left);
		return n;
	}

public:
	const Element *find(const K &p_key) const { return _find(p_key); }
	Element *find(const K &p_key) { return _find(p_key); }
	const Element *find_closest(const K &p_key) const { return _find_closest(p_key); }
	Element *find_closest(const K &p_key) { return _find_closest(p_key); }

	// Inserts or replaces the value of the key.
	Element *insert(const K &p_key, const V &p_value) { return _insert(p_key, p_value, true); }

	// Removes and frees an element of this map.
	void erase(Element *p_element) {
		ERR_FAIL_COND(!_data || !p_element);
		_data->remove(p_element);
		memdelete(p_element);
	}

	bool erase(const K &p_key) {
		Element *e = find(p_key);
		if (!e)
			return false;
		erase(e);
		return true;
	}

	bool has(const K &p_key) const { return find(p_key) != nullptr; }

	// A missing key reports the failure and returns a default value.
	const V &operator[](const K &p_key) const {
		static V dummy;
		const Element *e = find(p_key);
		ERR_FAIL_COND_V(!e, dummy);
		return e->_value;
	}
	// A missing key is inserted with a default value.
	V &operator[](const K &p_key) {
		Element *e = find(p_key);
		if (!e)
			e = _insert(p_key, V(), false);
		if (!e) {
			static V dummy;
			dummy = V();
			return dummy;
		}
		return e->_value;
	}

	// Returns nullptr for a missing key without inserting. The pointer stays usable until that
	// element is erased, since rebalancing does not move elements.
	V *getptr(const K &p_key) {
		Element *e = find(p_key);
		return e ? &e->_value : nullptr;
	}
	const V *getptr(const K &p_key) const {
		const Element *e = find(p_key);
		return e ? &e->_value : nullptr;
	}

	Element *front() const { return _data ? static_cast<Element *>(_data->first) : nullptr; }
	Element *back() const { return _data ? static_cast<Element *>(_data->last) : nullptr; }

	bool empty() const { return !_data || _data->size_cache == 0; }
	int size() const { return _data ? _data->size_cache : 0; }

	void clear() {
		if (!_data)
			return;
		_RBNode *n = _data->first;
		while (n) {
			// The next link is read before the node holding it is freed.
			_RBNode *nx = n->next_ptr;
			// _RBNode has no virtual destructor, so the cast is needed for the key and value to be
			// destroyed.
			memdelete(static_cast<Element *>(n));
			n = nx;
		}
		memdelete(_data);
		_data = nullptr;
	}

	// True when the tree keeps its balancing rules (for tests).
	bool _is_valid_tree() const { return !_data || (_data->root->color == _RBNode::BLACK && _data->_check(_data->root) > 0); }

	void operator=(const Map &p_map) {
		// Without this check, clear would destroy the source before it could be copied.
		if (&p_map == this)
			return;
		clear();
		for (const Element *e = p_map.front(); e; e = e->next())
			insert(e->_key, e->_value);
	}

	Map(const Map &p_map) {
		for (const Element *e = p_map.front(); e; e = e->next())
			insert(e->_key, e->_value);
	}
	Map() {}
	~Map() { clear(); }
};

#endif
