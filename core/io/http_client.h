#ifndef VX_HTTP_CLIENT_H
#define VX_HTTP_CLIENT_H

#include "core/io/ip.h"
#include "core/io/stream_peer.h"
#include "core/io/stream_peer_tcp.h"
#include "core/reference.h"

// A polling HTTP/1.1 client: one request at a time on one connection (kept
// alive between requests), the response head parsed, the body handed out
// in pieces (Content-Length or chunked).
//
// Requests whose URL, host or headers hold control characters are refused
// (ERR_INVALID_PARAMETER): they could smuggle another request or header.
// A response head larger than MAX_HEAD_SIZE, a malformed status line or
// Content-Length, or a connection that ends inside the body end the
// transfer with STATUS_CONNECTION_ERROR. HEAD requests and 204 and 304
// responses have no body.
class HTTPClient : public Reference {
	OBJ_TYPE(HTTPClient, Reference);

public:
	enum ResponseCode {
		// 1xx informational
		RESPONSE_CONTINUE = 100,
		RESPONSE_SWITCHING_PROTOCOLS = 101,
		RESPONSE_PROCESSING = 102,
		// 2xx successful
		RESPONSE_OK = 200,
		RESPONSE_CREATED = 201,
		RESPONSE_ACCEPTED = 202,
		RESPONSE_NON_AUTHORITATIVE_INFORMATION = 203,
		RESPONSE_NO_CONTENT = 204,
		RESPONSE_RESET_CONTENT = 205,
		RESPONSE_PARTIAL_CONTENT = 206,
		RESPONSE_MULTI_STATUS = 207,
		RESPONSE_IM_USED = 226,
		// 3xx redirection
		RESPONSE_MULTIPLE_CHOICES = 300,
		RESPONSE_MOVED_PERMANENTLY = 301,
		RESPONSE_FOUND = 302,
		RESPONSE_SEE_OTHER = 303,
		RESPONSE_NOT_MODIFIED = 304,
		RESPONSE_USE_PROXY = 305,
		RESPONSE_TEMPORARY_REDIRECT = 307,
		// 4xx client error
		RESPONSE_BAD_REQUEST = 400,
		RESPONSE_UNAUTHORIZED = 401,
		RESPONSE_PAYMENT_REQUIRED = 402,
		RESPONSE_FORBIDDEN = 403,
		RESPONSE_NOT_FOUND = 404,
		RESPONSE_METHOD_NOT_ALLOWED = 405,
		RESPONSE_NOT_ACCEPTABLE = 406,
		RESPONSE_PROXY_AUTHENTICATION_REQUIRED = 407,
		RESPONSE_REQUEST_TIMEOUT = 408,
		RESPONSE_CONFLICT = 409,
		RESPONSE_GONE = 410,
		RESPONSE_LENGTH_REQUIRED = 411,
		RESPONSE_PRECONDITION_FAILED = 412,
		RESPONSE_REQUEST_ENTITY_TOO_LARGE = 413,
		RESPONSE_REQUEST_URI_TOO_LONG = 414,
		RESPONSE_UNSUPPORTED_MEDIA_TYPE = 415,
		RESPONSE_REQUESTED_RANGE_NOT_SATISFIABLE = 416,
		RESPONSE_EXPECTATION_FAILED = 417,
		RESPONSE_UNPROCESSABLE_ENTITY = 422,
		RESPONSE_LOCKED = 423,
		RESPONSE_FAILED_DEPENDENCY = 424,
		RESPONSE_UPGRADE_REQUIRED = 426,
		// 5xx server error
		RESPONSE_INTERNAL_SERVER_ERROR = 500,
		RESPONSE_NOT_IMPLEMENTED = 501,
		RESPONSE_BAD_GATEWAY = 502,
		RESPONSE_SERVICE_UNAVAILABLE = 503,
		RESPONSE_GATEWAY_TIMEOUT = 504,
		RESPONSE_HTTP_VERSION_NOT_SUPPORTED = 505,
		RESPONSE_INSUFFICIENT_STORAGE = 507,
		RESPONSE_NOT_EXTENDED = 510,
	};

	enum Method {
		METHOD_GET,
		METHOD_HEAD,
		METHOD_POST,
		METHOD_PUT,
		METHOD_DELETE,
		METHOD_OPTIONS,
		METHOD_TRACE,
		METHOD_CONNECT,
		METHOD_MAX
	};

	enum Status {
		STATUS_DISCONNECTED,
		STATUS_RESOLVING,
		STATUS_CANT_RESOLVE,
		STATUS_CONNECTING,
		STATUS_CANT_CONNECT,
		STATUS_CONNECTED,
		STATUS_REQUESTING,
		STATUS_BODY,
		STATUS_CONNECTION_ERROR,
		STATUS_SSL_HANDSHAKE_ERROR,
	};

	enum {
		MAX_HEAD_SIZE = 65536, // a response head (or chunk trailer) larger than this is refused
		MAX_CHUNK_SIZE = 16777216,
	};

private:
	Status status = STATUS_DISCONNECTED;
	IP::ResolverID resolving = IP::RESOLVER_INVALID_ID;
	int conn_port = 80;
	String conn_host; // as written in the Host header
	String conn_address; // the host to resolve or connect to
	bool ssl = false;
	bool ssl_verify_host = false;
	bool blocking = false;

	Vector<uint8_t> response_str; // the head collected so far
	bool chunked = false;
	bool in_trailer = false; // after the last chunk, reading the trailer
	Vector<uint8_t> chunk;
	int chunk_left = 0;
	int64_t body_size = 0;
	int64_t body_left = 0;
	bool head_request = false;

	Ref<StreamPeerTCP> tcp_connection;
	Ref<StreamPeer> connection;

	int response_num = 0;
	Vector<String> response_headers;
	int read_chunk_size = 4096;

	static void _bind_methods();

	Error _get_http_data(uint8_t *p_buffer, int p_bytes, int &r_received);
	Error _parse_head();
	void _fail_transfer(Error p_err, const char *p_why);
	DVector<uint8_t> _read_chunked();

	DVector<String> _get_response_headers();
	Dictionary _get_response_headers_as_dictionary();
	Error _request_raw(Method p_method, const String &p_url, const DVector<String> &p_headers, const DVector<uint8_t> &p_body);
	Error _request(Method p_method, const String &p_url, const DVector<String> &p_headers, const String &p_body);
	Error _send_request(Method p_method, const String &p_url, const Vector<String> &p_headers, const uint8_t *p_body, int p_body_size);

public:
	// True when the text holds no control characters (tab is allowed where
	// p_allow_tab is set: inside header values).
	static bool is_safe_text(const String &p_text, bool p_allow_tab = false);

	Error connect(const String &p_host, int p_port, bool p_ssl = false, bool p_verify_host = true, IP_Address::AddrType p_type = IP_Address::TYPE_ANY);

	void set_connection(const Ref<StreamPeer> &p_connection);
	Ref<StreamPeer> get_connection() const;

	Error request_raw(Method p_method, const String &p_url, const Vector<String> &p_headers, const DVector<uint8_t> &p_body);
	Error request(Method p_method, const String &p_url, const Vector<String> &p_headers, const String &p_body = String());
	Error send_body_text(const String &p_body);
	Error send_body_data(const DVector<uint8_t> &p_body);

	void close();

	bool has_response() const;
	bool is_response_chunked() const;
	int get_response_code() const;
	Error get_response_headers(List<String> *r_response);
	int64_t get_response_body_length() const;

	DVector<uint8_t> read_response_body_chunk(); // can't get body as partial text because of most encodings UTF8, gzip, etc.

	void set_blocking_mode(bool p_enable); // useful mostly if running in a thread
	bool is_blocking_mode_enabled() const;

	void set_read_chunk_size(int p_size);
	// Bounds the waits of blocking mode (see StreamPeerTCP).
	void set_blocking_timeout(int p_msec);
	// Ends a blocking wait in progress; callable from any thread.
	void interrupt();

	Error poll();
	Status get_status() const;

	String query_string_from_dict(const Dictionary &p_dict);

	HTTPClient();
	~HTTPClient();
};

#endif
