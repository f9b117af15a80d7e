/*
 * Reads and writes resources in a binary container, and edits the dependency paths stored in one.
 * A file holds a header, a string table, a table of external resources, a table of internal ones
 * with their offsets, and then the resource bodies. Loading runs open() once for the tables, then
 * poll() once per stage: externals first, then sub-resources, then the main resource, which is the
 * last internal entry. Saving goes the other way: _find_resources collects what is needed, the
 * tables are written, write_variant writes the values, and the offsets are patched in at the end.
 * Reader and writer must change together.
 */
#include "core/io/resource_format_binary.h"

#include "core/globals.h"
#include "core/image.h"
#include "core/io/file_access_compressed.h"
#include "core/object_type_db.h"
#include "core/os/dir_access.h"
#include "core/os/input_event.h"
#include "core/print_string.h"

#include <string.h>

// Value type codes of the file.
enum {
	// These numbers are stored in files, so an existing code must keep its value. A new type needs
	// an unused number and a case in both parse_variant and write_variant.
	VARIANT_NIL = 1,
	VARIANT_BOOL = 2,
	VARIANT_INT = 3,
	VARIANT_REAL = 4,
	VARIANT_STRING = 5,
	VARIANT_VECTOR2 = 10,
	VARIANT_RECT2 = 11,
	VARIANT_VECTOR3 = 12,
	VARIANT_PLANE = 13,
	VARIANT_QUAT = 14,
	VARIANT_AABB = 15,
	VARIANT_MATRIX3 = 16,
	VARIANT_TRANSFORM = 17,
	VARIANT_MATRIX32 = 18,
	VARIANT_COLOR = 20,
	VARIANT_IMAGE = 21,
	VARIANT_NODE_PATH = 22,
	VARIANT_RID = 23,
	VARIANT_OBJECT = 24,
	VARIANT_INPUT_EVENT = 25,
	VARIANT_DICTIONARY = 26,
	VARIANT_ARRAY = 30,
	VARIANT_RAW_ARRAY = 31,
	VARIANT_INT_ARRAY = 32,
	VARIANT_REAL_ARRAY = 33,
	VARIANT_STRING_ARRAY = 34,
	VARIANT_VECTOR3_ARRAY = 35,
	VARIANT_COLOR_ARRAY = 36,
	VARIANT_VECTOR2_ARRAY = 37,

	// First word of a stored image. It decides the layout of what follows: nothing for the empty
	// one, size and format fields plus pixels for raw, one packed block for the rest.
	IMAGE_ENCODING_EMPTY = 0,
	IMAGE_ENCODING_RAW = 1,
	IMAGE_ENCODING_LOSSLESS = 2,
	IMAGE_ENCODING_LOSSY = 3,

	// Pixel format codes of raw images. They are separate from Image::Format: 0 to 6 match it
	// directly, 7 to 19 are shifted to start at Image::FORMAT_BC1, and 30 stands alone.
	IMAGE_FORMAT_GRAYSCALE = 0,
	IMAGE_FORMAT_INTENSITY = 1,
	IMAGE_FORMAT_GRAYSCALE_ALPHA = 2,
	IMAGE_FORMAT_RGB = 3,
	IMAGE_FORMAT_RGBA = 4,
	IMAGE_FORMAT_INDEXED = 5,
	IMAGE_FORMAT_INDEXED_ALPHA = 6,
	IMAGE_FORMAT_BC1 = 7,
	IMAGE_FORMAT_ATC_ALPHA_INTERPOLATED = 19,
	IMAGE_FORMAT_CUSTOM = 30,

	// Says how an object value is stored. The saver below writes the empty, internal and
	// external-index kinds; the kind with type and path inline is still read.
	OBJECT_EMPTY = 0,
	OBJECT_EXTERNAL_RESOURCE = 1,
	OBJECT_INTERNAL_RESOURCE = 2,
	OBJECT_EXTERNAL_RESOURCE_INDEX = 3,

	// Written into each saved header. open() and recognize() refuse a file whose format or major
	// version is higher than these, while the minor version is read and ignored.
	FORMAT_VERSION = 1,
	ENGINE_VERSION_MAJOR = 2,
	ENGINE_VERSION_MINOR = 2,
};

// ---------------------------------------------------------------------------
// Reading

uint64_t ResourceInteractiveLoaderBinary::_remaining() const {
	uint64_t len = f->get_len();
	uint64_t pos = f->get_pos();
	// A position past the end gives 0. A plain subtraction would wrap to a huge unsigned number,
	// and the length checks built on this would let everything through.
	return pos < len ? len - pos : 0;
}

// A string is a 32-bit count, then that many bytes ending in a zero. A
// count larger than what is left of the file is refused (the empty text,
// with the error set).
bool ResourceInteractiveLoaderBinary::_read_string(String &r_string) {
	// The count includes the closing zero, so "abc" is stored as 4 and then four bytes. This is
	// what save_unicode_string writes.
	uint32_t len = f->get_32();
	if (f->eof_reached() || len > _remaining()) {
		r_string = String();
		return false;
	}
	// A count of 0 is valid and gives the empty text without reading on. The saver itself stores
	// an empty text as count 1 and a single zero byte.
	if (len == 0) {
		r_string = String();
		return true;
	}
	// str_buf is a scratch buffer kept between calls. It grows and is never shrunk here, so bytes
	// of a longer earlier string can lie beyond len; the scan below must therefore stop at len.
	if ((uint32_t)str_buf.size() < len)
		str_buf.resize(len);
	char *buf = str_buf.ptrw();
	if (f->get_buffer((uint8_t *)buf, len) != (int)len) {
		r_string = String();
		return false;
	}
	// The text ends at the first zero byte (or at the count).
	int tlen = 0;
	while (tlen < (int)len && buf[tlen])
		tlen++;
	r_string.parse_utf8(buf, tlen);
	return true;
}

// Reports a failure through the error member and returns the empty text. A success doesn't reset
// error, so callers test error after the call, as poll() does right away and open() does a few
// reads later.
String ResourceInteractiveLoaderBinary::get_unicode_string() {
	String s;
	if (!_read_string(s))
		error = ERR_FILE_CORRUPT;
	return s;
}

// Skips the filler that brings a block of p_len bytes up to a multiple of 4. It must mirror
// _pad_buffer in the saver, or everything after the block is read out of step.
void ResourceInteractiveLoaderBinary::_advance_padding(uint32_t p_len) {
	// With p_len 5 this is 4 - 1 = 3 bytes to skip. With p_len 8 it is 4 - 0 = 4, which the test
	// below turns into no padding.
	uint32_t extra = 4 - (p_len % 4);
	if (extra < 4) {
		for (uint32_t i = 0; i < extra; i++)
			f->get_8();
	}
}

// Reads p_count numbers of p_elem_size bytes as one block, swapping the
// bytes of each when the file is big-endian.
bool ResourceInteractiveLoaderBinary::_read_numbers(void *p_dst, uint32_t p_count, int p_elem_size) {
	// Computed in 64 bits so that a large count can't wrap to a small size and pass the check
	// against the bytes left.
	uint64_t bytes = (uint64_t)p_count * (uint64_t)p_elem_size;
	if (bytes > _remaining())
		return false;
	if (bytes == 0)
		return true;
	if ((uint64_t)f->get_buffer((uint8_t *)p_dst, (int)bytes) != bytes)
		return false;
	// get_buffer delivers the bytes as they are in the file, so the order is reversed here by
	// hand. For 4-byte elements, bytes 0 and 3 change places, then 1 and 2: 3F 80 00 00 becomes 00
	// 00 80 3F.
	if (endian_swap) {
		uint8_t *b = (uint8_t *)p_dst;
		for (uint32_t i = 0; i < p_count; i++) {
			uint8_t *e = b + (uint64_t)i * p_elem_size;
			for (int j = 0; j < p_elem_size / 2; j++) {
				uint8_t t = e[j];
				e[j] = e[p_elem_size - 1 - j];
				e[p_elem_size - 1 - j] = t;
			}
		}
	}
	return true;
}

// A packed array of 32-bit numbers: a count, then the element's numbers
// (one for int and float, two for Vector2, three for Vector3, four for Color). The count is checked against the bytes left before anything is
// allocated.
template <class T>
Error ResourceInteractiveLoaderBinary::_read_number_array(Variant &r_v, const char *p_too_long) {
	// The block is read and swapped as 4-byte units. An element type of another size would be
	// split in the wrong places.
	static_assert(sizeof(T) % 4 == 0, "elements are made of 32-bit numbers");
	uint32_t len = f->get_32();
	if (f->eof_reached() || (uint64_t)len * sizeof(T) > _remaining()) {
		ERR_EXPLAIN(p_too_long);
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	DVector<T> array;
	array.resize(len);
	// The count is in elements, the read is in numbers. For ten Vector2 of 8 bytes each, 10 * (8 /
	// 4) = 20 numbers are read. An empty array skips the write access and the read altogether.
	if (len) {
		typename DVector<T>::Write w = array.write();
		if (!_read_numbers(w.ptr(), len * (uint32_t)(sizeof(T) / 4), 4))
			ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	r_v = array;
	return OK;
}

// A relative path (no "://") is relative to the folder of the file being read.
String ResourceInteractiveLoaderBinary::_resolve_external(const String &p_path) const {
	String path = p_path;
	if (path.find("://") == -1 && path.is_rel_path())
		path = Globals::get_singleton()->localize_path(res_path.get_base_dir().plus_file(path));
	return path;
}

// Reads the image after its type code. The block of pixels or packed data is padded to 4 bytes in
// both branches, so the next value starts aligned as the saver left it.
Error ResourceInteractiveLoaderBinary::_parse_image(Variant &r_v) {
	uint32_t encoding = f->get_32();
	// An empty image has no further fields and comes back as Nil, not as an Image value.
	if (encoding == IMAGE_ENCODING_EMPTY) {
		r_v = Variant();
		return OK;
	}

	if (encoding == IMAGE_ENCODING_RAW) {
		uint32_t width = f->get_32();
		uint32_t height = f->get_32();
		uint32_t mipmaps = f->get_32();
		uint32_t format = f->get_32();
		Image::Format fmt;
		// Undoes the mapping made in write_variant. Code 9, for example, becomes Image::FORMAT_BC1
		// + 2, so the order of the formats from BC1 onward in Image must match the order of the
		// codes. Codes in the gaps, such as 25, are refused.
		if (format <= IMAGE_FORMAT_INDEXED_ALPHA)
			fmt = Image::Format(format);
		else if (format >= IMAGE_FORMAT_BC1 && format <= IMAGE_FORMAT_ATC_ALPHA_INTERPOLATED)
			fmt = Image::Format(Image::FORMAT_BC1 + (format - IMAGE_FORMAT_BC1));
		else if (format == IMAGE_FORMAT_CUSTOM)
			fmt = Image::FORMAT_CUSTOM;
		else {
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}

		uint32_t datalen = f->get_32();
		if (f->eof_reached() || datalen > _remaining()) {
			ERR_EXPLAIN("Image data longer than the file");
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		DVector<uint8_t> imgdata;
		imgdata.resize(datalen);
		if (datalen) {
			DVector<uint8_t>::Write w = imgdata.write();
			f->get_buffer(w.ptr(), datalen);
		}
		_advance_padding(datalen);
		r_v = Image(width, height, mipmaps, fmt, imgdata);
		return OK;
	}

	// Packed images, and encodings this program does not know: the data is
	// skipped either way.
	uint32_t datalen = f->get_32();
	if (f->eof_reached() || datalen > _remaining()) {
		ERR_EXPLAIN("Image data longer than the file");
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	DVector<uint8_t> data;
	data.resize(datalen);
	if (datalen) {
		DVector<uint8_t>::Write w = data.write();
		f->get_buffer(w.ptr(), datalen);
	}
	_advance_padding(datalen);

	// Stays an empty Image when the encoding has no unpacker installed. The data has been consumed
	// by then, so the rest of the file can still be read.
	Image img;
	if (encoding == IMAGE_ENCODING_LOSSY && Image::lossy_unpacker)
		img = Image::lossy_unpacker(data);
	else if (encoding == IMAGE_ENCODING_LOSSLESS && Image::lossless_unpacker)
		img = Image::lossless_unpacker(data);
	r_v = img;
	return OK;
}

namespace {
// Counts one level of nesting for as long as it lives. The destructor lowers the counter on each
// way out, including the returns hidden in the ERR_FAIL macros. The reader uses it with
// value_depth and the saver with depth.
struct DepthGuard {
	int &d;
	explicit DepthGuard(int &p_d) : d(p_d) { d++; }
	~DepthGuard() { d--; }
};
} // namespace

// Reads a type code and the value behind it, calling itself for the contents of arrays and
// dictionaries. On an error the stream is left somewhere inside the value, so the caller must give
// up and not read on.
Error ResourceInteractiveLoaderBinary::parse_variant(Variant &r_v) {
	// Must come before the depth test. Arrays nested in a damaged file could otherwise recurse
	// until the stack runs out.
	DepthGuard guard(value_depth);
	if (value_depth > MAX_VALUE_DEPTH) {
		ERR_EXPLAIN("Values nest too deeply");
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}

	uint32_t type = f->get_32();
	if (f->eof_reached())
		ERR_FAIL_V(ERR_FILE_CORRUPT);

	switch (type) {
		case VARIANT_NIL: {
			r_v = Variant();
		} break;
		case VARIANT_BOOL: {
			r_v = bool(f->get_32());
		} break;
		// The 32 bits are reinterpreted as signed, so 0xFFFFFFFF comes back as -1, just as
		// write_variant stored it.
		case VARIANT_INT: {
			r_v = int(f->get_32());
		} break;
		case VARIANT_REAL: {
			r_v = f->get_real();
		} break;
		case VARIANT_STRING: {
			String s;
			if (!_read_string(s))
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			r_v = s;
		} break;
		case VARIANT_VECTOR2: {
			Vector2 v;
			v.x = f->get_real();
			v.y = f->get_real();
			r_v = v;
		} break;
		case VARIANT_RECT2: {
			Rect2 v;
			v.pos.x = f->get_real();
			v.pos.y = f->get_real();
			v.size.x = f->get_real();
			v.size.y = f->get_real();
			r_v = v;
		} break;
		case VARIANT_VECTOR3: {
			Vector3 v;
			v.x = f->get_real();
			v.y = f->get_real();
			v.z = f->get_real();
			r_v = v;
		} break;
		case VARIANT_PLANE: {
			Plane v;
			v.normal.x = f->get_real();
			v.normal.y = f->get_real();
			v.normal.z = f->get_real();
			v.d = f->get_real();
			r_v = v;
		} break;
		case VARIANT_QUAT: {
			Quat v;
			v.x = f->get_real();
			v.y = f->get_real();
			v.z = f->get_real();
			v.w = f->get_real();
			r_v = v;
		} break;
		case VARIANT_AABB: {
			::AABB v;
			v.pos.x = f->get_real();
			v.pos.y = f->get_real();
			v.pos.z = f->get_real();
			v.size.x = f->get_real();
			v.size.y = f->get_real();
			v.size.z = f->get_real();
			r_v = v;
		} break;
		case VARIANT_MATRIX32: {
			Matrix32 v;
			v.elements[0].x = f->get_real();
			v.elements[0].y = f->get_real();
			v.elements[1].x = f->get_real();
			v.elements[1].y = f->get_real();
			v.elements[2].x = f->get_real();
			v.elements[2].y = f->get_real();
			r_v = v;
		} break;
		case VARIANT_MATRIX3: {
			Matrix3 v;
			for (int i = 0; i < 3; i++)
				for (int j = 0; j < 3; j++)
					v.elements[i][j] = f->get_real();
			r_v = v;
		} break;
		case VARIANT_TRANSFORM: {
			Transform v;
			for (int i = 0; i < 3; i++)
				for (int j = 0; j < 3; j++)
					v.basis.elements[i][j] = f->get_real();
			v.origin.x = f->get_real();
			v.origin.y = f->get_real();
			v.origin.z = f->get_real();
			r_v = v;
		} break;
		case VARIANT_COLOR: {
			Color v;
			v.r = f->get_real();
			v.g = f->get_real();
			v.b = f->get_real();
			v.a = f->get_real();
			r_v = v;
		} break;
		case VARIANT_IMAGE: {
			Error err = _parse_image(r_v);
			if (err)
				return err;
		} break;
		// The parts of a node path are indices into string_map, not text. The layout is two 16-bit
		// counts, the names, the subnames and one index for the property.
		case VARIANT_NODE_PATH: {
			Vector<StringName> names;
			Vector<StringName> subnames;
			StringName property;
			bool absolute;

			int name_count = f->get_16();
			uint32_t subname_count = f->get_16();
			// Bit 15 of the subname count marks an absolute path and the low 15 bits are the
			// count. 0x8002 means absolute with two subnames.
			absolute = subname_count & 0x8000;
			subname_count &= 0x7FFF;

			// The 1 is the property index, which is present in each node path. Three names and two
			// subnames need (3 + 2 + 1) * 4 = 24 bytes.
			if (f->eof_reached() || (uint64_t)(name_count + subname_count + 1) * 4 > _remaining()) {
				ERR_EXPLAIN("Node path longer than the file");
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}

			for (int i = 0; i < name_count; i++) {
				uint32_t idx = f->get_32();
				ERR_FAIL_COND_V(idx>=(uint32_t)string_map.size(), ERR_FILE_CORRUPT);
				names.push_back(string_map[idx]);
			}
			for (uint32_t i = 0; i < subname_count; i++) {
				uint32_t idx = f->get_32();
				ERR_FAIL_COND_V(idx>=(uint32_t)string_map.size(), ERR_FILE_CORRUPT);
				subnames.push_back(string_map[idx]);
			}
			uint32_t pidx = f->get_32();
			ERR_FAIL_COND_V(pidx>=(uint32_t)string_map.size(), ERR_FILE_CORRUPT);
			property = string_map[pidx];

			r_v = NodePath(names, subnames, absolute, property);
		} break;
		// The id comes back as a plain int; no RID is made from it.
		case VARIANT_RID: {
			r_v = int(f->get_32());
		} break;
		case VARIANT_OBJECT: {
			uint32_t kind = f->get_32();
			switch (kind) {
				case OBJECT_EMPTY: {
					r_v = Variant((Object *)nullptr);
				} break;
				// The index is a sub-index, not a position in the internal table. For 3 the lookup
				// goes to res_path + "::3", the path poll() gave that sub-resource. It works
				// because sub-resources stand in the file before the resources that hold them.
				case OBJECT_INTERNAL_RESOURCE: {
					uint32_t index = f->get_32();
					String path = res_path + "::" + itos(index);
					Resource *cached = ResourceCache::get(path);
					if (!cached) {
						// A missing sub-resource is reported and becomes a null object. The load
						// as a whole goes on.
						ERR_PRINTS(String("Couldn't load resource: " + path).utf8().get_data());
						r_v = Variant((Object *)nullptr);
					} else {
						r_v = RES(cached);
					}
				} break;
				// Type and path are stored inline here instead of as an index into the external
				// table. Remaps are looked up by the resolved path, so the resolving has to come
				// first.
				case OBJECT_EXTERNAL_RESOURCE: {
					String exttype;
					String path;
					if (!_read_string(exttype) || !_read_string(path))
						ERR_FAIL_V(ERR_FILE_CORRUPT);
					path = _resolve_external(path);
					if (remaps.has(path))
						path = remaps[path];
					RES res = ResourceLoader::load(path, exttype);
					if (res.is_null()) {
						WARN_PRINT(String("Couldn't load resource: " + path).utf8().get_data());
						r_v = Variant((Object *)nullptr);
					} else {
						r_v = res;
					}
				} break;
				// The index counts entries of the external table in file order.
				// rename_dependencies keeps that order for this reason.
				case OBJECT_EXTERNAL_RESOURCE_INDEX: {
					uint32_t erindex = f->get_32();
					// An index past the table gives Nil and a warning, not a failed load.
					if (erindex >= (uint32_t)external_resources.size()) {
						WARN_PRINT("Broken external resource! (index out of size");
						r_v = Variant();
					} else {
						String exttype = external_resources[erindex].type;
						String path = _resolve_external(external_resources[erindex].path);
						RES res = ResourceLoader::load(path, exttype);
						if (res.is_null()) {
							WARN_PRINT(String("Couldn't load resource: " + path).utf8().get_data());
							r_v = Variant((Object *)nullptr);
						} else {
							r_v = res;
						}
					}
				} break;
				default: {
					ERR_FAIL_V(ERR_FILE_CORRUPT);
				} break;
			}
		} break;
		case VARIANT_INPUT_EVENT: {
			InputEvent ev;
			ev.type = f->get_32();
			r_v = ev;
		} break;
		case VARIANT_DICTIONARY: {
			uint32_t len = f->get_32();
			// The top bit of the count is the shared flag, and the constructor takes it before it
			// is masked off. 0x80000003 is a shared dictionary with three entries.
			Dictionary d(len & 0x80000000);
			len &= 0x7FFFFFFF;
			// Every key and every value takes at least its 4-byte type code.
			if (f->eof_reached() || (uint64_t)len * 8 > _remaining()) {
				ERR_EXPLAIN("Dictionary longer than the file");
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			for (uint32_t i = 0; i < len; i++) {
				Variant key;
				Error err = parse_variant(key);
				ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
				Variant value;
				err = parse_variant(value);
				ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
				// Should a damaged file repeat a key, the later value replaces the earlier one.
				d[key] = value;
			}
			r_v = d;
		} break;
		case VARIANT_ARRAY: {
			uint32_t len = f->get_32();
			Array a(len & 0x80000000);
			len &= 0x7FFFFFFF;
			// Each element needs at least its 4-byte type code. Checking this first keeps a false
			// count from causing a huge allocation in the resize below.
			if (f->eof_reached() || (uint64_t)len * 4 > _remaining()) {
				ERR_EXPLAIN("Array longer than the file");
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			a.resize(len);
			for (uint32_t i = 0; i < len; i++) {
				Variant val;
				Error err = parse_variant(val);
				ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
				a[i] = val;
			}
			r_v = a;
		} break;
		// Bytes are the one packed array with elements smaller than 4 bytes, so it is padded at
		// the end. The arrays of numbers are multiples of 4 already and need none.
		case VARIANT_RAW_ARRAY: {
			uint32_t len = f->get_32();
			if (f->eof_reached() || len > _remaining()) {
				ERR_EXPLAIN("Byte array longer than the file");
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			DVector<uint8_t> array;
			array.resize(len);
			if (len) {
				DVector<uint8_t>::Write w = array.write();
				f->get_buffer(w.ptr(), len);
			}
			_advance_padding(len);
			r_v = array;
		} break;
		case VARIANT_INT_ARRAY: {
			Error err = _read_number_array<int>(r_v, "Integer array longer than the file");
			if (err != OK)
				return err;
		} break;
		case VARIANT_REAL_ARRAY: {
			Error err = _read_number_array<float>(r_v, "Real array longer than the file");
			if (err != OK)
				return err;
		} break;
		// The strings have different lengths, so they are read one at a time. The check asks for 4
		// bytes each because the count word is the smallest form a string can take.
		case VARIANT_STRING_ARRAY: {
			uint32_t len = f->get_32();
			if (f->eof_reached() || (uint64_t)len * 4 > _remaining()) {
				ERR_EXPLAIN("String array longer than the file");
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			DVector<String> array;
			array.resize(len);
			if (len) {
				DVector<String>::Write w = array.write();
				for (uint32_t i = 0; i < len; i++) {
					if (!_read_string(w[i]))
						ERR_FAIL_V(ERR_FILE_CORRUPT);
				}
			}
			r_v = array;
		} break;
		case VARIANT_VECTOR2_ARRAY: {
			Error err = _read_number_array<Vector2>(r_v, "Vector2 array longer than the file");
			if (err != OK)
				return err;
		} break;
		case VARIANT_VECTOR3_ARRAY: {
			Error err = _read_number_array<Vector3>(r_v, "Vector3 array longer than the file");
			if (err != OK)
				return err;
		} break;
		case VARIANT_COLOR_ARRAY: {
			Error err = _read_number_array<Color>(r_v, "Color array longer than the file");
			if (err != OK)
				return err;
		} break;
		default: {
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		} break;
	}

	// The fixed-size cases above read their numbers without testing each one. This single test
	// catches a value that ran off the end in any of them.
	if (f->eof_reached()) {
		ERR_EXPLAIN("Value cut short by the end of the file");
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	return OK;
}

// Changes the path against which relative dependencies are resolved and under which sub-resources
// are named. It has to be set before poll() does its work. local_path is left alone and still
// names the file in messages.
void ResourceInteractiveLoaderBinary::set_local_path(const String &p_local_path) {
	res_path = p_local_path;
}

Ref<Resource> ResourceInteractiveLoaderBinary::get_resource() {
	return resource;
}

// Can be called repeatedly, since f is cleared after the stream is freed. The loader owns f.
void ResourceInteractiveLoaderBinary::_close() {
	if (f) {
		memdelete(f);
		f = nullptr;
	}
}

// Does one step of the load per call. With two externals and three internals, stages 0 and 1 load
// the externals, 2 and 3 the sub-resources and 4 the main resource. OK means call again,
// ERR_FILE_EOF means finished, and other values mean failure. The error sticks, so further calls
// return it at once.
Error ResourceInteractiveLoaderBinary::poll() {
	if (error != OK)
		return error;

	int s = stage;

	if (s < external_resources.size()) {
		String path = _resolve_external(external_resources[s].path);
		if (remaps.has(path))
			path = remaps[path];
		RES res = ResourceLoader::load(path, external_resources[s].type);
		if (res.is_null()) {
			// Without the abort flag a missing dependency is only announced, and the stage still
			// advances. Values that refer to it turn into null objects later.
			if (!ResourceLoader::abort_on_missing_resource) {
				ResourceLoader::notify_dependency_error(local_path, path, external_resources[s].type);
			} else {
				error = ERR_FILE_MISSING_DEPENDENCIES;
				ERR_EXPLAIN(("Can't load dependency: " + path).utf8().get_data());
				ERR_FAIL_V(error);
			}
		} else {
			// Holding a reference here keeps the dependency alive while the bodies that use it are
			// being read.
			resource_cache.push_back(res);
		}

		stage++;
		return error;
	}

	s -= external_resources.size();

	if (s >= internal_resources.size()) {
		error = ERR_BUG;
		ERR_FAIL_COND_V(s>=internal_resources.size(), error);
	}

	// The main resource is told by its position at the end of the internal table. Its stored path
	// is not looked at.
	bool main = s == (internal_resources.size() - 1);

	String path;
	int subindex = 0;

	if (!main) {
		path = internal_resources[s].path;
		if (path.begins_with("local://")) {
			path = path.replace_first("local://", "");
			subindex = path.to_int();
			path = res_path + "::" + path;
		}

		if (ResourceCache::has(path)) {
			// Already live: the file's copy is not read again.
			stage++;
			return error;
		}
	} else {
		// When a resource with this path is already live, path stays empty. The new resource then
		// doesn't compete with the live one for its path.
		if (!ResourceCache::has(res_path))
			path = res_path;
	}

	// Bodies are reached by their stored offset, not by reading on from the previous one. A
	// sub-resource skipped above therefore costs nothing.
	uint64_t offset = internal_resources[s].offset;
	if (offset >= f->get_len()) {
		error = ERR_FILE_CORRUPT;
		ERR_EXPLAIN("Resource body outside the file");
		ERR_FAIL_V(error);
	}
	f->seek(offset);

	String t = get_unicode_string();
	if (error != OK)
		return error;

	Error ierr = OK;
	Resource *r = ResourceFormatLoader::instance_resource(t, &ierr);
	if (ierr == ERR_CANT_CREATE) {
		Object *obj = nullptr;
		error = ERR_FILE_CORRUPT;
		ERR_EXPLAIN(("Cannot create sub resource of type: " + t).utf8().get_data());
		ERR_FAIL_COND_V(!obj, ERR_FILE_CORRUPT);
	}
	if (!r) {
		error = ERR_FILE_CORRUPT;
		ERR_EXPLAIN(("Not a resource type: " + t).utf8().get_data());
		ERR_FAIL_COND_V(!r, ERR_FILE_CORRUPT);
	}

	// From here the reference owns the new resource, and the error returns below release it.
	RES res = RES(r);

	// The path is set before the properties are read. For sub-resources it is the key under which
	// later bodies find them in ResourceCache.
	r->set_path(path);
	r->set_subindex(subindex);

	int pc = f->get_32();
	// Every property takes at least a name index and a type code.
	if (f->eof_reached() || pc < 0 || (uint64_t)pc * 8 > _remaining()) {
		error = ERR_FILE_CORRUPT;
		ERR_EXPLAIN("Property count larger than the file");
		ERR_FAIL_V(error);
	}

	for (int i = 0; i < pc; i++) {
		uint32_t name_idx = f->get_32();
		if (name_idx >= (uint32_t)string_map.size()) {
			error = ERR_FILE_CORRUPT;
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}

		Variant value;
		error = parse_variant(value);
		// The main resource gives its path back when a property fails, so that a half-filled
		// resource is not left registered under the path of the file.
		if (error) {
			if (main)
				r->set_path(String());
			return error;
		}

		res->set(string_map[name_idx], value);
	}

	// Keeps a finished sub-resource alive until the loader goes away. Without it the reference
	// would drop at the end of this call, and a later body could no longer find it by path.
	resource_cache.push_back(res);

	if (main) {
		// This has to happen before _close(), because the metadata is read from the same stream. A
		// failure is not passed on: the resource is delivered without metadata.
		if (importmd_ofs) {
			Ref<ResourceImportMetadata> imd;
			if (load_import_metadata(imd) == OK)
				res->set_import_metadata(imd);
		}
		_close();
		resource = res;
		// End of file is the sign of success here. load_interactive turns the same code into OK
		// for its caller.
		error = ERR_FILE_EOF;
	} else {
		error = OK;
	}

	stage++;
	return error;
}

// Reads the editor name, the pairs of source path and md5, and then the named options, in the
// order save() writes them. It moves the stream, and needs f to be open: after the last poll()
// stage it returns ERR_UNCONFIGURED.
Error ResourceInteractiveLoaderBinary::load_import_metadata(Ref<ResourceImportMetadata> &r_metadata) {
	ERR_FAIL_COND_V(!f, ERR_UNCONFIGURED);
	// Offset 0 lies in the header, so it is free to mean that the file has no metadata.
	if (!importmd_ofs)
		return ERR_UNAVAILABLE;
	if (importmd_ofs >= f->get_len())
		ERR_FAIL_V(ERR_FILE_CORRUPT);

	f->seek(importmd_ofs);
	Ref<ResourceImportMetadata> imd = memnew(ResourceImportMetadata);
	String editor;
	if (!_read_string(editor))
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	imd->set_editor(editor);

	uint32_t sc = f->get_32();
	// Each source is two strings with a 4-byte count each, so 8 bytes at the least.
	if (f->eof_reached() || (uint64_t)sc * 8 > _remaining())
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	for (uint32_t i = 0; i < sc; i++) {
		String src, md5;
		if (!_read_string(src) || !_read_string(md5))
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		imd->add_source(src, md5);
	}

	uint32_t pc = f->get_32();
	// An option takes at least the count of its name and the type code of its value, again 8
	// bytes.
	if (f->eof_reached() || (uint64_t)pc * 8 > _remaining())
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	for (uint32_t i = 0; i < pc; i++) {
		String name;
		if (!_read_string(name))
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		Variant val;
		Error err = parse_variant(val);
		if (err)
			return err;
		imd->set_option(name, val);
	}
	// Assigned last, so a failure on the way leaves the caller's reference as it was.
	r_metadata = imd;
	return OK;
}

int ResourceInteractiveLoaderBinary::get_stage() const {
	return stage;
}

// The total of poll() steps for a full load. It is known once open() has read the tables.
int ResourceInteractiveLoaderBinary::get_stage_count() const {
	return external_resources.size() + internal_resources.size();
}

// Opens the container: "RSRC" plain, "RSCC" compressed. On return f is the
// stream to read from (or null with the error set).
static FileAccess *_open_container(FileAccess *p_f, Error &r_error) {
	// The stream passed in is taken over: it is returned itself, handed to the compressed reader,
	// or freed when the magic is unknown. Callers go on with the returned pointer alone.
	uint8_t header[4];
	p_f->get_buffer(header, 4);
	if (header[0] == 'R' && header[1] == 'S' && header[2] == 'C' && header[3] == 'C') {
		FileAccessCompressed *fac = memnew(FileAccessCompressed);
		fac->configure("RSCC");
		Error err = fac->open_after_magic(p_f);
		if (err) {
			memdelete(fac);
			r_error = ERR_FILE_CORRUPT;
			return nullptr;
		}
		r_error = OK;
		return fac;
	}
	if (header[0] != 'R' || header[1] != 'S' || header[2] != 'R' || header[3] != 'C') {
		memdelete(p_f);
		r_error = ERR_FILE_UNRECOGNIZED;
		return nullptr;
	}
	r_error = OK;
	return p_f;
}

// Reads the header and the three tables and leaves f right behind the internal table.
// rename_dependencies takes that position as the end of the tables, so nothing more may be read
// here. On a failure f is closed and error is set.
void ResourceInteractiveLoaderBinary::open(FileAccess *p_f) {
	error = OK;

	f = _open_container(p_f, error);
	if (!f) {
		if (error == ERR_FILE_UNRECOGNIZED)
			ERR_FAIL();
		ERR_EXPLAIN("Broken compressed resource container");
		ERR_FAIL();
	}

	// The flag is read before the byte order is known. Only zero or non-zero matters, which is the
	// same in both orders. The words after set_endian_swap depend on it.
	bool big_endian = f->get_32();
	use_real64 = f->get_32();
	f->set_endian_swap(big_endian != 0);
	endian_swap = big_endian != 0;
	f->real_is_double = false;

	uint32_t ver_major = f->get_32();
	f->get_32(); // minor
	uint32_t ver_format = f->get_32();

	// A file of major version 1 or 2 is accepted and one of 3 is refused, whatever its minor
	// version.
	if (ver_format > FORMAT_VERSION || ver_major > ENGINE_VERSION_MAJOR) {
		_close();
		error = ERR_FILE_UNRECOGNIZED;
		ERR_EXPLAIN(("File format '" + itos(ver_format) + "' is too new! Please upgrade to a newer engine version: " + local_path).utf8().get_data());
		ERR_FAIL();
	}

	type = get_unicode_string();
	importmd_ofs = f->get_64();
	// Skips the 14 words that save() and rename_dependencies write as zeros. The number has to
	// agree in all three places.
	for (int i = 0; i < 14; i++)
		f->get_32();

	// Every table entry takes at least 4 bytes of the file.
	uint32_t string_table_size = f->get_32();
	// The error test also covers the type string read above, whose failure is recorded only in the
	// member.
	if (error != OK || f->eof_reached() || (uint64_t)string_table_size * 4 > _remaining()) {
		error = ERR_FILE_CORRUPT;
		_close();
		ERR_FAIL();
	}
	string_map.resize(string_table_size);
	for (uint32_t i = 0; i < string_table_size; i++) {
		String s;
		if (!_read_string(s)) {
			error = ERR_FILE_CORRUPT;
			break;
		}
		string_map.ptrw()[i] = s;
	}

	// When the string table broke off, nothing more is read and the size becomes 0. The next test
	// then sees the error and closes the file, which saves a separate exit after each loop.
	uint32_t ext_resources_size = error == OK ? f->get_32() : 0;
	// An entry is two strings, type and path, so at least 2 * 4 = 8 bytes.
	if (error != OK || f->eof_reached() || (uint64_t)ext_resources_size * 8 > _remaining()) {
		error = ERR_FILE_CORRUPT;
		_close();
		ERR_FAIL();
	}
	for (uint32_t i = 0; i < ext_resources_size; i++) {
		ExtResource er;
		if (!_read_string(er.type) || !_read_string(er.path)) {
			error = ERR_FILE_CORRUPT;
			break;
		}
		external_resources.push_back(er);
	}

	uint32_t int_resources_size = error == OK ? f->get_32() : 0;
	// An entry is a string and a 64-bit offset: 4 + 8 = 12 bytes at the least.
	if (error != OK || f->eof_reached() || (uint64_t)int_resources_size * 12 > _remaining()) {
		error = ERR_FILE_CORRUPT;
		_close();
		ERR_FAIL();
	}
	for (uint32_t i = 0; i < int_resources_size; i++) {
		IntResource ir;
		if (!_read_string(ir.path)) {
			error = ERR_FILE_CORRUPT;
			break;
		}
		ir.offset = f->get_64();
		internal_resources.push_back(ir);
	}

	// Also catches a break in the loop above and an offset cut off by the end of the file.
	if (error != OK || f->eof_reached() || int_resources_size == 0) {
		// A file without a main resource has nothing to give.
		error = ERR_FILE_CORRUPT;
		_close();
		ERR_FAIL();
	}
}

// Follows the start of open() but stops at the type string, so the type of a file is found without
// reading its tables. Any failure gives the empty text. On success f stays open until the loader
// is destroyed.
String ResourceInteractiveLoaderBinary::recognize(FileAccess *p_f) {
	error = OK;
	f = _open_container(p_f, error);
	if (!f)
		return "";

	bool big_endian = f->get_32();
	f->get_32(); // 64-bit reals
	f->set_endian_swap(big_endian != 0);
	endian_swap = big_endian != 0;

	uint32_t ver_major = f->get_32();
	f->get_32(); // minor
	uint32_t ver_format = f->get_32();

	if (f->eof_reached() || ver_format > FORMAT_VERSION || ver_major > ENGINE_VERSION_MAJOR) {
		_close();
		return "";
	}

	String t;
	if (!_read_string(t)) {
		_close();
		return "";
	}
	return t;
}

// Closes the stream of loaders that were opened but not polled to the end, such as those made for
// dependencies, types or metadata.
ResourceInteractiveLoaderBinary::~ResourceInteractiveLoaderBinary() {
	_close();
}

// ---------------------------------------------------------------------------
// The loader

Ref<ResourceInteractiveLoader> ResourceFormatLoaderBinary::load_interactive(const String &p_path, Error *r_error) {
	// Set in advance, so that the early return for a file that can't be opened already carries an
	// error.
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;

	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);

	if (err != OK) {
		ERR_FAIL_COND_V(err!=OK, Ref<ResourceInteractiveLoader>());
	}

	Ref<ResourceInteractiveLoaderBinary> ria = memnew(ResourceInteractiveLoaderBinary);
	ria->local_path = Globals::get_singleton()->localize_path(p_path);
	// The two paths start out equal. set_local_path can later change res_path alone.
	ria->res_path = ria->local_path;
	ria->open(f);

	// A loader is returned even when open() failed. Callers see the failure here or from the first
	// poll(), which returns the stored error.
	if (r_error)
		*r_error = ria->error == ERR_FILE_EOF ? OK : ria->error;

	return ria;
}

void ResourceFormatLoaderBinary::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	// No type given means the extensions of all resource types.
	if (p_type == "") {
		get_recognized_extensions(p_extensions);
		return;
	}

	List<String> extensions;
	ObjectTypeDB::get_extensions_for_type(p_type, &extensions);

	// Sorted before being appended. What the caller already has in the list stays in front, in its
	// own order.
	extensions.sort();

	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		String ext = E->get().to_lower();
		p_extensions->push_back(ext);
	}
}

void ResourceFormatLoaderBinary::get_recognized_extensions(List<String> *p_extensions) const {
	List<String> extensions;
	ObjectTypeDB::get_resource_base_extensions(&extensions);
	extensions.sort();

	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		String ext = E->get().to_lower();
		p_extensions->push_back(ext);
	}
}

// Any type is accepted, since the real type is found in the file itself.
bool ResourceFormatLoaderBinary::handles_type(const String &p_type) const {
	return true;
}

String ResourceFormatLoaderBinary::get_resource_type(const String &p_path) const {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return "";

	Ref<ResourceInteractiveLoaderBinary> ria = memnew(ResourceInteractiveLoaderBinary);
	ria->local_path = Globals::get_singleton()->localize_path(p_path);
	ria->res_path = ria->local_path;
	// The loader is local to this function, so the stream is closed when the reference goes out of
	// scope.
	return ria->recognize(f);
}

void ResourceFormatLoaderBinary::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	ERR_FAIL_COND(!f);

	Ref<ResourceInteractiveLoaderBinary> ria = memnew(ResourceInteractiveLoaderBinary);
	ria->local_path = Globals::get_singleton()->localize_path(p_path);
	ria->res_path = ria->local_path;
	ria->get_dependencies(f, p_dependencies, p_add_types);
}

// Only the tables are needed, so open() is enough and no resource is loaded. If it fails, the list
// is left untouched.
void ResourceInteractiveLoaderBinary::get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types) {
	open(p_f);
	if (error)
		return;

	for (int i = 0; i < external_resources.size(); i++) {
		String dep = external_resources[i].path;
		// A path ending in "*" is a pattern and is turned into a real file name with the help of
		// the type.
		if (dep.ends_with("*"))
			dep = ResourceLoader::guess_full_filename(dep, external_resources[i].type);

		if (p_add_types && external_resources[i].type != String())
			dep += "::" + external_resources[i].type;

		p_dependencies->push_back(dep);
	}
}

Error ResourceFormatLoaderBinary::load_import_metadata(const String &p_path, Ref<ResourceImportMetadata> &r_var) const {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return ERR_FILE_CANT_OPEN;

	Ref<ResourceInteractiveLoaderBinary> ria = memnew(ResourceInteractiveLoaderBinary);
	ria->local_path = Globals::get_singleton()->localize_path(p_path);
	ria->res_path = ria->local_path;
	ria->open(f);
	if (ria->error != OK)
		return ria->error;
	// Separates a file without metadata from one that can't be read, which has returned its own
	// error above.
	if (!ria->importmd_ofs)
		return ERR_UNAVAILABLE;
	return ria->load_import_metadata(r_var);
}

// Rewrites the file with some external paths replaced: the tables are
// written anew and everything after them is copied, its offsets moved by
// the change in length of the tables.
Error ResourceFormatLoaderBinary::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	String local_path = Globals::get_singleton()->localize_path(p_path);
	// The new content goes to a file beside the original and replaces it by a rename at the end,
	// so the original stays readable while it is being copied.
	String depren_file = p_path + ".depren";

	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	ERR_FAIL_COND_V(!f, ERR_CANT_OPEN);

	// Looks at the magic to learn whether the copy must be compressed as well. The stream goes
	// back to 0 because open() reads the magic again.
	uint8_t magic[4];
	f->get_buffer(magic, 4);
	f->seek(0);
	bool compressed = magic[0] == 'R' && magic[1] == 'S' && magic[2] == 'C' && magic[3] == 'C';

	Ref<ResourceInteractiveLoaderBinary> ria = memnew(ResourceInteractiveLoaderBinary);
	ria->local_path = local_path;
	ria->res_path = local_path;
	ria->open(f);
	if (ria->error != OK)
		return ria->error;

	FileAccess *src = ria->f;
	// open() has just read the last table entry, so this is where the bodies begin.
	uint64_t tables_end = src->get_pos();

	FileAccess *fw = nullptr;
	if (compressed) {
		FileAccessCompressed *facw = memnew(FileAccessCompressed);
		facw->configure("RSCC");
		err = facw->_open(depren_file, FileAccess::WRITE);
		if (err) {
			memdelete(facw);
			ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
		}
		fw = facw;
	} else {
		fw = FileAccess::open(depren_file, FileAccess::WRITE, &err);
		ERR_FAIL_COND_V(err, ERR_CANT_CREATE);
		fw->store_buffer((const uint8_t *)"RSRC", 4);
	}

	// The flag goes out before the swap is switched on, as in save(). The copy keeps the byte
	// order of the source because the bodies are copied byte for byte.
	fw->store_32(ria->endian_swap ? 1 : 0);
	fw->set_endian_swap(ria->endian_swap);
	fw->store_32(0);
	fw->store_32(ENGINE_VERSION_MAJOR);
	fw->store_32(ENGINE_VERSION_MINOR);
	fw->store_32(FORMAT_VERSION);

	auto store_string = [&](const String &p_string) {
		CharString utf8 = p_string.utf8();
		fw->store_32(utf8.length() + 1);
		fw->store_buffer((const uint8_t *)utf8.get_data(), utf8.length() + 1);
	};

	store_string(ria->type);
	// Remembers the place of the metadata offset. Zero is written for now and is replaced after
	// the bodies have been copied.
	uint64_t md_at = fw->get_pos();
	fw->store_64(0);
	for (int i = 0; i < 14; i++)
		fw->store_32(0);

	// The order and number of strings must not change. The copied bodies refer to them by index.
	fw->store_32(ria->string_map.size());
	for (int i = 0; i < ria->string_map.size(); i++)
		store_string(ria->string_map[i]);

	fw->store_32(ria->external_resources.size());
	for (int i = 0; i < ria->external_resources.size(); i++) {
		String path = ria->external_resources[i].path;
		String full = path;
		if (full.find("://") == -1 && full.is_rel_path())
			full = Globals::get_singleton()->localize_path(local_path.get_base_dir().plus_file(full));
		if (p_map.has(full))
			path = p_map[full];
		else if (p_map.has(path))
			path = p_map[path];
		store_string(ria->external_resources[i].type);
		store_string(path);
	}

	// The internal table has the same length as before, so where it ends
	// gives the shift of everything after it.
	fw->store_32(ria->internal_resources.size());
	uint64_t new_tables_end = fw->get_pos();
	for (int i = 0; i < ria->internal_resources.size(); i++) {
		CharString utf8 = ria->internal_resources[i].path.utf8();
		new_tables_end += 4 + utf8.length() + 1 + 8;
	}
	// Signed, because shorter paths move the bodies forward in the file. If a new path is 5 bytes
	// longer and all else is equal, delta is 5 and an offset of 400 becomes 405.
	int64_t delta = (int64_t)new_tables_end - (int64_t)tables_end;
	for (int i = 0; i < ria->internal_resources.size(); i++) {
		store_string(ria->internal_resources[i].path);
		fw->store_64(ria->internal_resources[i].offset + delta);
	}

	uint8_t buf[4096];
	src->seek(tables_end);
	// Everything up to the end of the source is copied, which takes in the bodies, the metadata
	// and the closing mark.
	uint64_t left = src->get_len() - tables_end;
	while (left > 0) {
		int chunk = left > sizeof(buf) ? (int)sizeof(buf) : (int)left;
		int got = src->get_buffer(buf, chunk);
		if (got <= 0)
			break;
		fw->store_buffer(buf, got);
		left -= got;
	}

	// The metadata moved by the same distance as the bodies. Without metadata the zero written
	// above stays.
	if (ria->importmd_ofs) {
		uint64_t end = fw->get_pos();
		fw->seek(md_at);
		fw->store_64(ria->importmd_ofs + delta);
		fw->seek(end);
	}

	// A remainder in left means that the source ended early or couldn't be read. The copy is then
	// incomplete and must not replace the original.
	bool failed = left > 0 || (fw->get_error() != OK && fw->get_error() != ERR_FILE_EOF);
	fw->close();
	memdelete(fw);
	// Drops the loader and with it the source stream. Some platforms refuse to rename over a file
	// that is still open.
	ria.unref();

	DirAccess *da = DirAccess::create_for_path(p_path);
	if (failed) {
		da->remove(depren_file);
		memdelete(da);
		ERR_FAIL_V(ERR_CANT_CREATE);
	}
	err = da->rename(depren_file, p_path);
	memdelete(da);
	return err;
}

// ---------------------------------------------------------------------------
// Saving

void ResourceFormatSaverBinaryInstance::_pad_buffer(int p_bytes) {
	// For 5 bytes this writes 4 - 1 = 3 zeros; for 8 it works out as 4 and writes none.
	// _advance_padding uses the same sum.
	int extra = 4 - (p_bytes % 4);
	if (extra < 4) {
		for (int i = 0; i < extra; i++)
			f->store_8(0);
	}
}

void ResourceFormatSaverBinaryInstance::save_unicode_string(const String &p_string) {
	// The length doesn't count the closing zero, so 1 is added in both lines. "ab" is stored as 3
	// and the bytes a, b, 0.
	CharString utf8 = p_string.utf8();
	f->store_32(utf8.length() + 1);
	f->store_buffer((const uint8_t *)utf8.get_data(), utf8.length() + 1);
}

// Returns the position of a string in the table and appends it when it is new. The table is
// written before the bodies, so strings used there have to be registered earlier: an index handed
// out afterwards would point past the stored table.
int ResourceFormatSaverBinaryInstance::get_string_index(const String &p_string) {
	StringName s = p_string;
	int *idx = string_map.getptr(s);
	if (idx)
		return *idx;
	int i = strings.size();
	string_map[s] = i;
	strings.push_back(s);
	return i;
}

template <class T>
static void _store_reals(FileAccess *f, const DVector<T> &p_array, int p_per_elem) {
	int len = p_array.size();
	// The count is in elements while the loop runs over single numbers. Ten Vector3 are stored as
	// 10 and then 30 reals, which is what _read_number_array expects.
	f->store_32(len);
	typename DVector<T>::Read r = p_array.read();
	// Treats the elements as one run of floats, so T must consist of exactly p_per_elem floats
	// with nothing between them.
	const float *d = (const float *)r.ptr();
	for (int i = 0; i < len * p_per_elem; i++)
		f->store_real(d[i]);
}

// Writes the type code and then the value, in the layout parse_variant reads. The hint matters for
// images alone; the contents of arrays and dictionaries are written without one.
void ResourceFormatSaverBinaryInstance::write_variant(const Variant &p_property, const PropertyInfo &p_hint) {
	DepthGuard guard(depth);
	if (depth > MAX_VALUE_DEPTH) {
		// There is no return value to report this, so a flag is set. save() tests it and discards
		// the file.
		too_deep = true;
		f->store_32(VARIANT_NIL);
		return;
	}

	switch (p_property.get_type()) {
		case Variant::NIL: {
			f->store_32(VARIANT_NIL);
		} break;
		case Variant::BOOL: {
			f->store_32(VARIANT_BOOL);
			bool val = p_property;
			f->store_32(val);
		} break;
		case Variant::INT: {
			f->store_32(VARIANT_INT);
			int val = p_property;
			f->store_32(val);
		} break;
		case Variant::REAL: {
			f->store_32(VARIANT_REAL);
			real_t val = p_property;
			f->store_real(val);
		} break;
		case Variant::STRING: {
			f->store_32(VARIANT_STRING);
			String val = p_property;
			save_unicode_string(val);
		} break;
		case Variant::VECTOR2: {
			f->store_32(VARIANT_VECTOR2);
			Vector2 val = p_property;
			f->store_real(val.x);
			f->store_real(val.y);
		} break;
		case Variant::RECT2: {
			f->store_32(VARIANT_RECT2);
			Rect2 val = p_property;
			f->store_real(val.pos.x);
			f->store_real(val.pos.y);
			f->store_real(val.size.x);
			f->store_real(val.size.y);
		} break;
		case Variant::VECTOR3: {
			f->store_32(VARIANT_VECTOR3);
			Vector3 val = p_property;
			f->store_real(val.x);
			f->store_real(val.y);
			f->store_real(val.z);
		} break;
		case Variant::PLANE: {
			f->store_32(VARIANT_PLANE);
			Plane val = p_property;
			f->store_real(val.normal.x);
			f->store_real(val.normal.y);
			f->store_real(val.normal.z);
			f->store_real(val.d);
		} break;
		case Variant::QUAT: {
			f->store_32(VARIANT_QUAT);
			Quat val = p_property;
			f->store_real(val.x);
			f->store_real(val.y);
			f->store_real(val.z);
			f->store_real(val.w);
		} break;
		case Variant::_AABB: {
			f->store_32(VARIANT_AABB);
			::AABB val = p_property;
			f->store_real(val.pos.x);
			f->store_real(val.pos.y);
			f->store_real(val.pos.z);
			f->store_real(val.size.x);
			f->store_real(val.size.y);
			f->store_real(val.size.z);
		} break;
		case Variant::MATRIX32: {
			f->store_32(VARIANT_MATRIX32);
			Matrix32 val = p_property;
			f->store_real(val.elements[0].x);
			f->store_real(val.elements[0].y);
			f->store_real(val.elements[1].x);
			f->store_real(val.elements[1].y);
			f->store_real(val.elements[2].x);
			f->store_real(val.elements[2].y);
		} break;
		case Variant::MATRIX3: {
			f->store_32(VARIANT_MATRIX3);
			Matrix3 val = p_property;
			for (int i = 0; i < 3; i++)
				for (int j = 0; j < 3; j++)
					f->store_real(val.elements[i][j]);
		} break;
		case Variant::TRANSFORM: {
			f->store_32(VARIANT_TRANSFORM);
			Transform val = p_property;
			for (int i = 0; i < 3; i++)
				for (int j = 0; j < 3; j++)
					f->store_real(val.basis.elements[i][j]);
			f->store_real(val.origin.x);
			f->store_real(val.origin.y);
			f->store_real(val.origin.z);
		} break;
		case Variant::COLOR: {
			f->store_32(VARIANT_COLOR);
			Color val = p_property;
			f->store_real(val.r);
			f->store_real(val.g);
			f->store_real(val.b);
			f->store_real(val.a);
		} break;
		case Variant::IMAGE: {
			f->store_32(VARIANT_IMAGE);
			Image val = p_property;
			if (val.empty()) {
				f->store_32(IMAGE_ENCODING_EMPTY);
				break;
			}

			int encoding = IMAGE_ENCODING_RAW;
			float quality = 0.7;

			// Formats above INDEXED_ALPHA are always stored raw. The others are packed when the
			// hint asks for it and a packer is installed.
			if (val.get_format() <= Image::FORMAT_INDEXED_ALPHA) {
				if (p_hint.hint == PROPERTY_HINT_IMAGE_COMPRESS_LOSSY && Image::lossy_packer) {
					encoding = IMAGE_ENCODING_LOSSY;
					float qs = p_hint.hint_string.to_double();
					// A hint text of "0.9" sets the quality to 0.9. One that parses to 0 leaves it
					// at 0.7.
					if (qs != 0.0)
						quality = qs;
				} else if (p_hint.hint == PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS && Image::lossless_packer) {
					encoding = IMAGE_ENCODING_LOSSLESS;
				}
			}

			DVector<uint8_t> packed;
			if (encoding == IMAGE_ENCODING_LOSSY)
				packed = Image::lossy_packer(val, quality);
			else if (encoding == IMAGE_ENCODING_LOSSLESS)
				packed = Image::lossless_packer(val);
			// A packer that cannot pack the image leaves it raw.
			if (encoding != IMAGE_ENCODING_RAW && packed.size() == 0)
				encoding = IMAGE_ENCODING_RAW;

			f->store_32(encoding);

			if (encoding == IMAGE_ENCODING_RAW) {
				f->store_32(val.get_width());
				f->store_32(val.get_height());
				f->store_32(val.get_mipmaps());
				int fmt = val.get_format();
				if (fmt <= Image::FORMAT_INDEXED_ALPHA)
					f->store_32(fmt);
				else if (fmt >= Image::FORMAT_BC1 && fmt <= Image::FORMAT_ATC_ALPHA_INTERPOLATED)
					f->store_32(IMAGE_FORMAT_BC1 + (fmt - Image::FORMAT_BC1));
				else if (fmt == Image::FORMAT_CUSTOM)
					f->store_32(IMAGE_FORMAT_CUSTOM);
				else {
					// The YUV formats have no code of their own: they are
					// stored as the custom format, which keeps the bytes.
					f->store_32(IMAGE_FORMAT_CUSTOM);
				}

				int dlen = val.get_data().size();
				f->store_32(dlen);
				DVector<uint8_t>::Read r = val.get_data().read();
				f->store_buffer(r.ptr(), dlen);
				_pad_buffer(dlen);
			} else {
				int dlen = packed.size();
				f->store_32(dlen);
				DVector<uint8_t>::Read r = packed.read();
				f->store_buffer(r.ptr(), dlen);
				_pad_buffer(dlen);
			}
		} break;
		case Variant::NODE_PATH: {
			f->store_32(VARIANT_NODE_PATH);
			NodePath np = p_property;
			f->store_16(np.get_name_count());
			uint16_t snc = np.get_subname_count();
			// Bit 15 carries the absolute flag, so two subnames in an absolute path give 0x8002.
			// That leaves 15 bits for the count.
			if (np.is_absolute())
				snc |= 0x8000;
			f->store_16(snc);
			// _find_resources has registered the parts of node paths before the string table was
			// written, so the lookups here find existing entries.
			for (int i = 0; i < np.get_name_count(); i++)
				f->store_32(get_string_index(np.get_name(i)));
			for (int i = 0; i < np.get_subname_count(); i++)
				f->store_32(get_string_index(np.get_subname(i)));
			f->store_32(get_string_index(np.get_property()));
		} break;
		case Variant::_RID: {
			f->store_32(VARIANT_RID);
			WARN_PRINT("Can't save RIDs");
			::RID val = p_property;
			f->store_32(val.get_id());
		} break;
		case Variant::OBJECT: {
			f->store_32(VARIANT_OBJECT);
			RES res = p_property;
			if (res.is_null()) {
				f->store_32(OBJECT_EMPTY);
				return;
			}

			// External resources are looked up by pointer. The number stored is the position in
			// external_list, which is also the order of the external table.
			int *ext = external_resources.getptr(res.ptr());
			if (ext) {
				f->store_32(OBJECT_EXTERNAL_RESOURCE_INDEX);
				f->store_32(*ext);
			} else {
				// A resource outside the collected set has no body in the file, so a reference to
				// it could not be resolved. A null object is stored in its place.
				if (!resource_set.has(res.ptr())) {
					f->store_32(OBJECT_EMPTY);
					ERR_EXPLAIN("Resource was not pre cached for the resource section, bug?");
					ERR_FAIL();
				}
				f->store_32(OBJECT_INTERNAL_RESOURCE);
				// The sub-index must be final by now. save() settles all of them before it writes
				// the first body.
				f->store_32(res->get_subindex());
			}
		} break;
		case Variant::INPUT_EVENT: {
			f->store_32(VARIANT_INPUT_EVENT);
			f->store_32(0);
		} break;
		case Variant::DICTIONARY: {
			f->store_32(VARIANT_DICTIONARY);
			Dictionary d = p_property;
			// Size and shared flag go into one word. A shared dictionary with three entries is
			// stored as 0x80000003.
			f->store_32(uint32_t(d.size()) | (d.is_shared() ? 0x80000000 : 0));

			List<Variant> keys;
			d.get_key_list(&keys);
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				write_variant(E->get());
				write_variant(d[E->get()]);
			}
		} break;
		case Variant::ARRAY: {
			f->store_32(VARIANT_ARRAY);
			Array a = p_property;
			f->store_32(uint32_t(a.size()) | (a.is_shared() ? 0x80000000 : 0));
			for (int i = 0; i < a.size(); i++)
				write_variant(a[i]);
		} break;
		case Variant::RAW_ARRAY: {
			f->store_32(VARIANT_RAW_ARRAY);
			DVector<uint8_t> arr = p_property;
			int len = arr.size();
			f->store_32(len);
			DVector<uint8_t>::Read r = arr.read();
			f->store_buffer(r.ptr(), len);
			_pad_buffer(len);
		} break;
		case Variant::INT_ARRAY: {
			f->store_32(VARIANT_INT_ARRAY);
			DVector<int> arr = p_property;
			int len = arr.size();
			f->store_32(len);
			DVector<int>::Read r = arr.read();
			for (int i = 0; i < len; i++)
				f->store_32(r[i]);
		} break;
		case Variant::REAL_ARRAY: {
			f->store_32(VARIANT_REAL_ARRAY);
			_store_reals(f, DVector<float>(p_property), 1);
		} break;
		case Variant::STRING_ARRAY: {
			f->store_32(VARIANT_STRING_ARRAY);
			DVector<String> arr = p_property;
			int len = arr.size();
			f->store_32(len);
			DVector<String>::Read r = arr.read();
			for (int i = 0; i < len; i++)
				save_unicode_string(r[i]);
		} break;
		case Variant::VECTOR3_ARRAY: {
			f->store_32(VARIANT_VECTOR3_ARRAY);
			_store_reals(f, DVector<Vector3>(p_property), 3);
		} break;
		case Variant::VECTOR2_ARRAY: {
			f->store_32(VARIANT_VECTOR2_ARRAY);
			_store_reals(f, DVector<Vector2>(p_property), 2);
		} break;
		case Variant::COLOR_ARRAY: {
			f->store_32(VARIANT_COLOR_ARRAY);
			_store_reals(f, DVector<Color>(p_property), 4);
		} break;
		default: {
			// Values without a code of their own are written as Nil.
			f->store_32(VARIANT_NIL);
		} break;
	}
}

// Bundling selects properties by another usage flag. Both _find_resources and save() ask this
// method, so that the resources collected are those the written properties refer to.
bool ResourceFormatSaverBinaryInstance::_store_property(const Ref<Resource> &p_res, const PropertyInfo &p_pi) const {
	if (bundle_resources)
		return p_pi.usage & PROPERTY_USAGE_BUNDLE;
	return p_pi.usage & PROPERTY_USAGE_STORAGE;
}

// Walks a value and everything it holds. Resources with a file of their own go to external_list,
// and the rest are collected for saving here. A resource is appended after the ones found in its
// properties, so the main resource comes last, which poll() relies on.
void ResourceFormatSaverBinaryInstance::_find_resources(const Variant &p_variant, bool p_main) {
	DepthGuard guard(depth);
	if (depth > MAX_VALUE_DEPTH) {
		too_deep = true;
		return;
	}

	switch (p_variant.get_type()) {
		case Variant::OBJECT: {
			RES res = p_variant;
			if (res.is_null() || external_resources.has(res.ptr()))
				return;

			if (!p_main && !bundle_resources && res->get_path().length() && res->get_path().find("::") == -1) {
				int idx = external_resources.size();
				external_resources[res.ptr()] = idx;
				// The properties of an external resource are not visited, since its contents are
				// not written here.
				external_list.push_back(res);
				return;
			}

			// Marked before its properties are visited, so that a resource
			// that holds itself is saved once.
			if (resource_set.has(res.ptr()))
				return;
			resource_set.insert(res.ptr());

			List<PropertyInfo> property_list;
			res->get_property_list(&property_list);

			for (List<PropertyInfo>::Element *E = property_list.front(); E; E = E->next()) {
				if (_store_property(res, E->get()))
					_find_resources(res->get(E->get().name));
			}

			saved_resources.push_back(res);
		} break;
		case Variant::ARRAY: {
			Array varray = p_variant;
			int len = varray.size();
			for (int i = 0; i < len; i++)
				_find_resources(varray.get(i));
		} break;
		case Variant::DICTIONARY: {
			Dictionary d = p_variant;
			List<Variant> keys;
			d.get_key_list(&keys);
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				_find_resources(E->get());
				_find_resources(d[E->get()]);
			}
		} break;
		case Variant::NODE_PATH: {
			// Node path parts go to the string table.
			NodePath np = p_variant;
			for (int i = 0; i < np.get_name_count(); i++)
				get_string_index(np.get_name(i));
			for (int i = 0; i < np.get_subname_count(); i++)
				get_string_index(np.get_subname(i));
			get_string_index(np.get_property());
		} break;
		default: {
		}
	}
}

Error ResourceFormatSaverBinaryInstance::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	ERR_FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);

	// The file is written next to its final place and moved there only when
	// complete, so that a failed save leaves the old file as it was.
	save_path = p_path;
	String write_path = p_path + ".tmpsave";

	Error err;
	if (p_flags & ResourceSaver::FLAG_COMPRESS) {
		FileAccessCompressed *fac = memnew(FileAccessCompressed);
		fac->configure("RSCC");
		f = fac;
		err = fac->_open(write_path, FileAccess::WRITE);
		if (err) {
			memdelete(f);
			f = nullptr;
		}
	} else {
		f = FileAccess::open(write_path, FileAccess::WRITE, &err);
	}

	ERR_FAIL_COND_V(err, err);

	relative_paths = p_flags & ResourceSaver::FLAG_RELATIVE_PATHS;
	skip_editor = p_flags & ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES;
	bundle_resources = p_flags & ResourceSaver::FLAG_BUNDLE_RESOURCES;
	big_endian = p_flags & ResourceSaver::FLAG_SAVE_BIG_ENDIAN;
	takeover_paths = p_flags & ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS;

	// The paths handed to sub-resources at the end are built from p_path, so this is limited to
	// paths inside the project.
	if (!p_path.begins_with("res://"))
		takeover_paths = false;

	local_path = p_path.get_base_dir();

	// Ends a failed save. The stream is closed and freed before the unfinished file is removed,
	// and the given error is passed through so that callers can return it directly.
	auto discard = [&](Error p_err) {
		if (f) {
			f->close();
			memdelete(f);
			f = nullptr;
		}
		DirAccess *da = DirAccess::create_for_path(write_path);
		if (da) {
			da->remove(write_path);
			memdelete(da);
		}
		return p_err;
	};

	// Has to run before anything is written: it fills the external list, the list of resources to
	// save and part of the string table.
	_find_resources(p_resource, true);

	if (too_deep) {
		ERR_EXPLAIN("Values nest too deeply to be saved");
		ERR_PRINT("Values nest too deeply to be saved");
		return discard(ERR_INVALID_DATA);
	}

	if (!(p_flags & ResourceSaver::FLAG_COMPRESS)) {
		// The compressed container writes its own magic.
		f->store_32(0x43525352); // "RSRC"
	}

	// The flag is stored while the order is still little-endian, and the swap is switched on for
	// the words after it. The magic above was written before the swap too, so 0x43525352 gives the
	// bytes R, S, R, C in either case.
	if (big_endian) {
		f->store_32(1);
		f->set_endian_swap(true);
	} else {
		f->store_32(0);
	}

	f->store_32(0); // 64-bit reals: never
	f->store_32(ENGINE_VERSION_MAJOR);
	f->store_32(ENGINE_VERSION_MINOR);
	f->store_32(FORMAT_VERSION);

	if (f->get_error() != OK && f->get_error() != ERR_FILE_EOF)
		return discard(ERR_CANT_CREATE);

	save_unicode_string(p_resource->get_type());
	// In a plain file the header takes 24 bytes. With a type name of 7 letters the string adds 4 +
	// 8, so this position is 36 and the string table starts at 36 + 8 + 56 = 100.
	uint64_t md_at = f->get_pos();
	f->store_64(0); // import metadata offset
	for (int i = 0; i < 14; i++)
		f->store_32(0);

	// Names and values are gathered before the tables are written, because each property name
	// needs its place in the string table first. The list follows the order of saved_resources.
	List<ResourceData> resources;

	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		ResourceData &rd = resources.push_back(ResourceData())->get();
		rd.type = E->get()->get_type();

		List<PropertyInfo> property_list;
		E->get()->get_property_list(&property_list);

		for (List<PropertyInfo>::Element *F = property_list.front(); F; F = F->next()) {
			if (skip_editor && F->get().name.begins_with("__editor"))
				continue;
			if (!_store_property(E->get(), F->get()))
				continue;

			Property p;
			p.name_idx = get_string_index(F->get().name);
			p.value = E->get()->get(F->get().name);

			// Some properties are left out when their value is zero or one, as their usage flags
			// allow. The name is in the string table by then, which costs a little space and does
			// no harm.
			if ((F->get().usage & PROPERTY_USAGE_STORE_IF_NONZERO && p.value.is_zero()) || (F->get().usage & PROPERTY_USAGE_STORE_IF_NONONE && p.value.is_one()))
				continue;
			p.pi = F->get();

			rd.properties.push_back(p);
		}
	}

	f->store_32(strings.size());
	for (int i = 0; i < strings.size(); i++)
		save_unicode_string(strings[i]);

	// The external table.
	f->store_32(external_list.size());
	for (int i = 0; i < external_list.size(); i++) {
		RES res = external_list[i];
		save_unicode_string(res->get_save_type());
		String path = res->get_path();
		// The base directory set above is the starting point. _resolve_external joins such a path
		// to the folder of the file when it is read back.
		if (relative_paths)
			path = local_path.path_to_file(path);
		save_unicode_string(path);
	}

	// Sub-indices: kept when free, otherwise the next unused number.
	Set<int> used_indices;
	// First pass: the first holder of a sub-index keeps it, and a later one with the same number
	// is reset to 0. Resources with a path of their own are passed over.
	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		RES r = E->get();
		if (r->get_path() == "" || r->get_path().find("::") != -1) {
			if (r->get_subindex() != 0) {
				if (used_indices.has(r->get_subindex()))
					r->set_subindex(0);
				else
					used_indices.insert(r->get_subindex());
			}
		}
	}

	int max_index = 0;
	for (Set<int>::Element *E = used_indices.front(); E; E = E->next()) {
		if (E->get() > max_index)
			max_index = E->get();
	}

	List<RES> takeovers;
	// Second pass: those at 0 are numbered on from the highest index in use. Sub-indices 3, 3 and
	// 0 come out as 3, 4 and 5.
	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		RES r = E->get();
		if (r->get_path() == "" || r->get_path().find("::") != -1) {
			if (r->get_subindex() == 0)
				r->set_subindex(++max_index);
		}
	}

	f->store_32(saved_resources.size());
	Vector<uint64_t> ofs_pos;
	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		RES r = E->get();
		if (r->get_path() == "" || r->get_path().find("::") != -1) {
			save_unicode_string("local://" + itos(r->get_subindex()));
			if (takeover_paths)
				takeovers.push_back(r);
		} else {
			save_unicode_string(r->get_path());
		}
		// The bodies have no position yet, so the place of each offset is remembered and filled in
		// once they are written.
		ofs_pos.push_back(f->get_pos());
		f->store_64(0); // filled in below
	}

	Vector<uint64_t> ofs_table;

	for (List<ResourceData>::Element *E = resources.front(); E; E = E->next()) {
		ResourceData &rd = E->get();

		// Offsets are collected in the order of resources, which is that of the internal table.
		// Entry i here therefore belongs to entry i of ofs_pos.
		ofs_table.push_back(f->get_pos());
		save_unicode_string(rd.type);
		f->store_32(rd.properties.size());

		for (List<Property>::Element *F = rd.properties.front(); F; F = F->next()) {
			Property &p = F->get();
			f->store_32(p.name_idx);
			write_variant(p.value, F->get().pi);
		}
	}

	if (too_deep) {
		ERR_PRINT("Values nest too deeply to be saved");
		return discard(ERR_INVALID_DATA);
	}

	for (int i = 0; i < ofs_table.size(); i++) {
		f->seek(ofs_pos[i]);
		f->store_64(ofs_table[i]);
	}

	// Patching left the position inside the table. Without going back to the end, the metadata and
	// the closing mark would overwrite the bodies.
	f->seek_end();

	print_line("SAVING: " + p_path);
	if (p_resource->get_import_metadata().is_valid()) {
		// Metadata lies behind the last body, in the layout load_import_metadata reads. Its
		// position goes into the header slot afterwards, where a remaining 0 means there is none.
		uint64_t md_pos = f->get_pos();
		Ref<ResourceImportMetadata> imd = p_resource->get_import_metadata();
		save_unicode_string(imd->get_editor());
		f->store_32(imd->get_source_count());
		for (int i = 0; i < imd->get_source_count(); i++) {
			save_unicode_string(imd->get_source_path(i));
			save_unicode_string(imd->get_source_md5(i));
			print_line("SAVE PATH: " + imd->get_source_path(i));
			print_line("SAVE MD5: " + imd->get_source_md5(i));
		}
		List<String> options;
		imd->get_options(&options);
		f->store_32(options.size());
		for (List<String>::Element *E = options.front(); E; E = E->next()) {
			save_unicode_string(E->get());
			write_variant(imd->get_option(E->get()));
		}

		f->seek(md_at);
		f->store_64(md_pos);
		f->seek_end();
	}

	// Closing mark. The loader above doesn't test it, and rename_dependencies copies it along with
	// the bodies.
	f->store_buffer((const uint8_t *)"RSRC", 4);

	if (f->get_error() != OK && f->get_error() != ERR_FILE_EOF)
		return discard(ERR_CANT_CREATE);

	// The file has to be closed before the rename, so that its buffered content is written out and
	// the platform lets it be moved.
	f->close();
	memdelete(f);
	f = nullptr;

	// Renaming replaces the old file in one step.
	DirAccess *da = DirAccess::create_for_path(p_path);
	ERR_FAIL_COND_V(!da, ERR_CANT_CREATE);
	err = da->rename(write_path, p_path);
	if (err != OK) {
		da->remove(write_path);
		memdelete(da);
		ERR_EXPLAIN(("Can't move the saved file into place: " + p_path).utf8().get_data());
		ERR_FAIL_V(ERR_CANT_CREATE);
	}
	memdelete(da);

	// Only a complete save gives sub-resources the saved file's paths.
	for (List<RES>::Element *E = takeovers.front(); E; E = E->next())
		E->get()->set_path(p_path + "::" + itos(E->get()->get_subindex()), true);

	return OK;
}

ResourceFormatSaverBinary *ResourceFormatSaverBinary::singleton = nullptr;

Error ResourceFormatSaverBinary::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	String local_path = Globals::get_singleton()->localize_path(p_path);
	// A new instance for each save. The string table, the resource lists and the too_deep flag
	// thus start empty and nothing carries over from an earlier file.
	ResourceFormatSaverBinaryInstance saver;
	return saver.save(local_path, p_resource, p_flags);
}

bool ResourceFormatSaverBinary::recognize(const RES &p_resource) const {
	return true; // all resources
}

void ResourceFormatSaverBinary::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	// Offers a single extension, the one the resource names for itself, in lower case. p_resource
	// must not be null.
	String base = p_resource->get_base_extension().to_lower();
	p_extensions->push_back(base);
}

ResourceFormatSaverBinary::ResourceFormatSaverBinary() {
	// The instance constructed last is the one singleton points to.
	singleton = this;
}
