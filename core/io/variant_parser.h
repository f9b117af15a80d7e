#ifndef VX_VARIANT_PARSER_H
#define VX_VARIANT_PARSER_H

#include "core/map.h"
#include "core/os/file_access.h"
#include "core/resource.h"
#include "core/variant.h"

// The text form of values: one value, one bracketed tag ("[name key=value
// ...]") or one "key = value" assignment at a time, read from a character
// stream. Every reading operation counts the newlines it consumes in the
// line counter it is given (callers start it at 1).
class VariantParser {
public:
	enum {
		// Arrays and dictionaries nest at most this deep (the writer refuses
		// deeper values, so everything it writes reads back).
		MAX_NESTING_DEPTH = 128,
	};

	// A character source with one character of push-back. Character 0 is
	// the end of the input on every stream.
	struct Stream {
		virtual CharType get_char() = 0;
		virtual bool is_utf8() const = 0;
		virtual bool is_eof() const = 0;

		CharType saved = 0;

		// Identifiers and keys read lately, by a hash of their characters:
		// a scene names the same few properties, fields and value forms
		// over and over, and a hit hands out the shared
		// text instead of building (and freeing) another one. Callers that
		// cache by text identity rely on repeated names being shared.
		enum {
			NAME_CACHE_SIZE = 128,
			NAME_CACHE_MAX_LENGTH = 32,
		};
		String name_cache[NAME_CACHE_SIZE];
		// The same texts as values, handed out as token values.
		Variant name_values[NAME_CACHE_SIZE];

		// Bytes a stream has read ahead, handed out without a call through
		// get_char() (which refills them).
		const uint8_t *ahead = nullptr;
		const uint8_t *ahead_end = nullptr;
		_FORCE_INLINE_ CharType next_char() {
			if (ahead < ahead_end)
				return *ahead++;
			return get_char();
		}

		virtual ~Stream() {}
	};

	// Reads the bytes of a file (each byte one character; strings and keys
	// are decoded as UTF-8). Reads ahead in blocks: get_position() is where
	// the next character comes from.
	struct StreamFile : public Stream {
	private:
		enum {
			// Large enough that a scene takes few reads (each one a call
			// down to the system), made on the first read.
			BUFFER_SIZE = 65536
		};
		FileAccess *f = nullptr;
		uint8_t *buffer = nullptr;
		// Set once a read found nothing left (as the file's own flag is).
		bool eof = false;

	public:
		// Reading starts at the file's current position.
		void set_file(FileAccess *p_file);
		FileAccess *get_file() const { return f; }
		uint64_t get_position() const;

		virtual CharType get_char() override;
		virtual bool is_utf8() const override { return true; }
		virtual bool is_eof() const override;

		StreamFile() {}
		StreamFile(const StreamFile &) = delete;
		StreamFile &operator=(const StreamFile &) = delete;
		~StreamFile();
	};

	struct StreamString : public Stream {
		String s;
		int pos = 0;

		virtual CharType get_char() override;
		virtual bool is_utf8() const override { return false; }
		virtual bool is_eof() const override { return pos > s.length(); }

		StreamString() {}
		StreamString(const String &p_string) :
				s(p_string) {}
	};

	enum TokenType {
		TK_CURLY_BRACKET_OPEN,
		TK_CURLY_BRACKET_CLOSE,
		TK_BRACKET_OPEN,
		TK_BRACKET_CLOSE,
		TK_PARENTHESIS_OPEN,
		TK_PARENTHESIS_CLOSE,
		TK_IDENTIFIER,
		TK_STRING,
		TK_NUMBER,
		TK_COLOR,
		TK_COLON,
		TK_COMMA,
		TK_PERIOD,
		TK_EQUAL,
		TK_EOF,
		TK_ERROR,
		TK_MAX
	};

	struct Token {
		TokenType type = TK_EOF;
		Variant value;
	};

	// The fields of a tag in the order they were read (a field given twice
	// keeps its last value). A tag has a handful of fields, so a flat array
	// searched in order beats a tree: no node per field, and clear() keeps
	// the room for the next tag.
	struct TagFields {
		struct Field {
			String key;
			Variant value;
		};

	private:
		Vector<Field> fields;
		int count = 0;
		template <class K>
		int _find(const K &p_key) const;

	public:
		int size() const { return count; }
		bool empty() const { return count == 0; }
		const String &get_key(int p_index) const { return fields[p_index].key; }
		const Variant &get_value(int p_index) const { return fields[p_index].value; }
		const Variant *getptr(const char *p_key) const;
		const Variant *getptr(const String &p_key) const;
		bool has(const char *p_key) const { return getptr(p_key) != nullptr; }
		bool has(const String &p_key) const { return getptr(p_key) != nullptr; }
		// The value under p_key, null when there is none.
		const Variant &get(const char *p_key) const;
		// The value under p_key, made (null) when there is none.
		Variant &operator[](const String &p_key);
		void clear();

	private:
		friend class VariantParser;
		// As operator[] for a key given as characters (the text of a new
		// key comes through the stream's name cache).
		Variant &_get_or_add(Stream *p_stream, const CharType *p_key, int p_len);
	};

	struct Tag {
		String name;
		TagFields fields;
	};

	// Called right after the "(" of "Resource", "ExtResource" or
	// "SubResource"; reads the arguments and the closing ")".
	typedef Error (*ParseResourceFunc)(void *p_self, Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str);

	struct ResourceParser {
		void *userdata = nullptr;
		ParseResourceFunc func = nullptr;
		ParseResourceFunc ext_func = nullptr;
		ParseResourceFunc sub_func = nullptr;
	};

	// Display names of the token kinds, as used in messages.
	static const char *tk_name[TK_MAX];

	static Error get_token(Stream *p_stream, Token &r_token, int &line, String &r_err_str);
	// Parses the value that begins with p_token (already read).
	static Error parse_value(Token &p_token, Variant &r_value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser = nullptr);
	// Reads one value; ERR_FILE_EOF when the stream holds none.
	static Error parse(Stream *p_stream, Variant &r_ret, String &r_err_str, int &r_err_line, ResourceParser *p_res_parser = nullptr);
	static Error parse_tag(Stream *p_stream, int &line, String &r_err_str, Tag &r_tag, ResourceParser *p_res_parser = nullptr, bool p_simple_tag = false);
	// Reads whichever comes next: a tag (r_assign stays empty) or an
	// assignment (r_assign is the key, r_value the value).
	static Error parse_tag_assign_eof(Stream *p_stream, int &line, String &r_err_str, Tag &r_tag, String &r_assign, Variant &r_value, ResourceParser *p_res_parser = nullptr, bool p_simple_tag = false);

	// The value at the start of p_text (what the script built-in str2var
	// calls; text after the value is not looked at). On failure r_err_str
	// is the message and r_err_line its line; an empty text is an error.
	static Error parse_string(const String &p_text, Variant &r_value, String &r_err_str, int &r_err_line);

	// Whether a "Resource( path )" reference may load p_path: only paths
	// inside the project or the user folder.
	static bool is_loadable_resource_path(const String &p_path);

private:
	// The characters of an identifier token, for a caller that looks them
	// up itself instead of having a text made.
	struct IdentBuffer;
	static Error _get_token(Stream *p_stream, Token &r_token, int &line, String &r_err_str, IdentBuffer *r_ident);
	// Reads a token and the value it begins.
	static Error _parse_next_value(Stream *p_stream, Variant &r_value, int &line, String &r_err_str, ResourceParser *p_res_parser);
	static Error _parse_value(Token &p_token, Variant &r_value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser, int p_depth);
	static Error _parse_dictionary(Dictionary &r_object, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser, int p_depth);
	static Error _parse_array(Array &r_array, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser, int p_depth);
	static Error _parse_identifier(const String &p_id, Variant &r_value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser);
	static Error _parse_image(Variant &r_value, Stream *p_stream, int &line, String &r_err_str);
	static Error _parse_input_event(Variant &r_value, Stream *p_stream, int &line, String &r_err_str);
	static Error _parse_old_style(const String &p_id, Variant &r_value, Stream *p_stream, int &line, String &r_err_str);
	static Error _parse_resource(const String &p_id, Variant &r_value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser);
	static Error _parse_enginecfg(Stream *p_stream, Vector<String> &strings, int &line, String &r_err_str);
};

// Writes any value as text that VariantParser reads back as the same value.
class VariantWriter {
public:
	typedef Error (*StoreStringFunc)(void *ud, const String &p_string);
	// The reference text of a resource, or the empty text for none.
	typedef String (*EncodeResourceFunc)(void *ud, const RES &p_resource);

	// ERR_INVALID_DATA when the value nests deeper than the parser reads
	// (the too deep part is written as null).
	static Error write(const Variant &p_variant, StoreStringFunc p_store_string_func, void *p_store_string_ud, EncodeResourceFunc p_encode_res_func, void *p_encode_res_ud);
	static Error write_to_string(const Variant &p_variant, String &r_string, EncodeResourceFunc p_encode_res_func = nullptr, void *p_encode_res_ud = nullptr);
	// The reals of a math value (Vector2, Rect2, Vector3, Matrix32, Plane,
	// Quat, AABB, Matrix3, Transform, Color) in the order its constructor
	// form lists them; r_reals has room for 12. 0 for any other type.
	static int get_reals(const Variant &p_value, float *r_reals);
	// A key of a "key = value" assignment as written: as it is, or quoted
	// and escaped when it would not read back as itself (a blank, a double
	// quote, "=", ";", a leading "[" or nothing at all).
	static String key_text(const String &p_key);
	// Appends p_text as a quoted, C-escaped string (as a String value is
	// written).
	static void append_quoted(String &r_string, const String &p_text);
	// Appends the text of p_variant to r_string.
	static Error append_to_string(const Variant &p_variant, String &r_string, EncodeResourceFunc p_encode_res_func = nullptr, void *p_encode_res_ud = nullptr);
};

#endif
