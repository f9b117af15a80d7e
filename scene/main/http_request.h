#ifndef VX_HTTP_REQUEST_H
#define VX_HTTP_REQUEST_H

#include "core/io/http_client.h"
#include "core/os/file_access.h"
#include "core/os/thread.h"
#include "scene/main/node.h"

// One HTTP request at a time, driven from the node's process notification
// or from a worker thread; follows redirects, limits the body size, can
// write the body to a file, and reports with "request_completed" on the
// main thread.
//
// An "https" URL is fetched over TLS, the certificate's host name checked
// unless ssl_validate_domain is false. A timeout (seconds, 0: none) ends a
// request that takes longer with RESULT_TIMEOUT. Cancelling a threaded
// request interrupts the worker's waits before joining it.
class HTTPRequest : public Node {
	OBJ_TYPE(HTTPRequest, Node);

public:
	enum Result {
		RESULT_SUCCESS,
		RESULT_CHUNKED_BODY_SIZE_MISMATCH,
		RESULT_CANT_CONNECT,
		RESULT_CANT_RESOLVE,
		RESULT_CONNECTION_ERROR,
		RESULT_SSL_HANDSHAKE_ERROR,
		RESULT_NO_RESPONSE,
		RESULT_BODY_SIZE_LIMIT_EXCEEDED,
		RESULT_REQUEST_FAILED,
		RESULT_DOWNLOAD_FILE_CANT_OPEN,
		RESULT_DOWNLOAD_FILE_WRITE_ERROR,
		RESULT_REDIRECT_LIMIT_REACHED,
		RESULT_TIMEOUT,
	};

private:
	bool requesting = false;

	String request_string;
	String url;
	int port = 80;
	Vector<String> headers;
	bool validate_ssl = false;
	bool use_ssl = false;
	HTTPClient::Method method = HTTPClient::METHOD_GET;
	String request_data;

	bool request_sent = false;
	Ref<HTTPClient> client;
	DVector<uint8_t> body;
	volatile bool use_threads = false;

	bool got_response = false;
	int response_code = 0;
	DVector<String> response_headers;

	String download_to_file;

	FileAccess *file = nullptr;

	int64_t body_len = -1;
	volatile int64_t downloaded = 0; // atomic: read from the main thread
	int64_t body_size_limit = -1;

	int redirections = 0;
	int max_redirects = 8;

	float timeout = 0; // seconds
	uint64_t started_msec = 0;

	volatile bool thread_done = false;
	volatile bool thread_request_quit = false;
	Thread *thread = nullptr;

	void _redirect_request(const String &p_new_url);

	bool _handle_response(bool *ret_value);

	Error _parse_url(const String &p_url);
	Error _request();

	// Finishes with the outcome through a deferred "_request_done".
	void _defer_done(int p_result, int p_code, const DVector<String> &p_headers, const DVector<uint8_t> &p_data);
	bool _update_connection();

	void _request_done(int p_status, int p_code, const DVector<String> &p_headers, const DVector<uint8_t> &p_data);
	static void _thread_func(void *p_userdata);

	Error _request_bind(const String &p_url, const DVector<String> &p_custom_headers, bool p_ssl_validate_domain, int p_method, const String &p_request_data);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	Error request(const String &p_url, const Vector<String> &p_custom_headers = Vector<String>(), bool p_ssl_validate_domain = true, HTTPClient::Method p_method = HTTPClient::METHOD_GET, const String &p_request_data = ""); //connects to a full url and perform request
	void cancel_request();
	HTTPClient::Status get_http_client_status() const;

	void set_use_threads(bool p_use);
	bool is_using_threads() const;

	void set_download_file(const String &p_file);
	String get_download_file() const;

	void set_body_size_limit(int p_bytes);
	int get_body_size_limit() const;

	void set_max_redirects(int p_max);
	int get_max_redirects() const;

	void set_timeout(float p_seconds);
	float get_timeout() const;

	int get_downloaded_bytes() const;
	int get_body_size() const;

	HTTPRequest();
	~HTTPRequest();
};

#endif
