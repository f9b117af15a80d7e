/*
 * Runs one HTTP request at a time for a node and reports the outcome through the
 * "request_completed" signal. request() checks and splits the URL, adds default headers and starts
 * the connection; _update_connection() is then stepped, from the process notification or in a loop
 * on a worker thread, until it returns true. Outcomes found by those steps travel through
 * _defer_done() and the message queue to _request_done(), which cleans up with cancel_request()
 * and then emits the signal. The requesting flag guards this state: while it is set, a second
 * request() is refused, and a queued outcome that finds it cleared is dropped.
 */
#include "scene/main/http_request.h"

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/os.h"

// How long cancelling waits between interruptions of a worker still busy.
static const int CANCEL_POLL_USEC = 2000;

// Connects to the host that _parse_url() left in url. The path, headers and data go out later,
// when _update_connection() sees STATUS_CONNECTED.
Error HTTPRequest::_request() {
	return client->connect(url, port, use_ssl, validate_ssl);
}

// Splits p_url into host, port, path and TLS flag, and resets the progress of an earlier request.
// With the https scheme, "host:8443/a?b=1" gives url "host", port 8443 and request_string
// "/a?b=1". The members are overwritten before the checks, so after an error they hold a partial
// result.
Error HTTPRequest::_parse_url(const String &p_url) {
	url = p_url;
	use_ssl = false;

	request_string = "";
	port = 80;
	request_sent = false;
	got_response = false;
	body_len = -1;
	body.resize(0);
	__atomic_store_n(&downloaded, 0, __ATOMIC_RELAXED);
	redirections = 0;

	// Tested on the whole text before it is split, so host and path are both covered. A space or a
	// line break in the path would end that field of the request line early.
	if (!HTTPClient::is_safe_text(url) || url.find(" ") >= 0) {
		ERR_PRINT("HTTPRequest: the URL holds spaces or control characters.");
		return ERR_INVALID_PARAMETER;
	}

	if (url.begins_with("http://")) {
		url = url.substr(7, url.length() - 7);
	} else if (url.begins_with("https://")) {
		url = url.substr(8, url.length() - 8);
		use_ssl = true;
		port = 443;
	} else {
		ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}

	int slash_pos = url.find("/");
	if (slash_pos != -1) {
		request_string = url.substr(slash_pos, url.length());
		url = url.substr(0, slash_pos);
	} else {
		request_string = "/";
	}

	// the port follows the last ':' outside an "[IPv6]" host
	int bracket = url.find("]");
	// Searching from the ']' skips the colons inside the host: in "[a::b]:8080" the bracket is at
	// 5, so the colon found is the one at 6, the port text is "8080" and url becomes "[a::b]".
	int colon_pos = url.find(":", bracket < 0 ? 0 : bracket);
	if (url.begins_with("[") && bracket < 0)
		ERR_FAIL_V(ERR_INVALID_PARAMETER);
	if (colon_pos != -1) {
		// Text that is not an integer becomes port 0 and so fails the range check below, just as
		// 70000 does.
		String port_text = url.substr(colon_pos + 1, url.length());
		port = port_text.is_valid_integer() ? port_text.to_int() : 0;
		url = url.substr(0, colon_pos);
		ERR_FAIL_COND_V(port<1 || port > 65535, ERR_INVALID_PARAMETER);
	}
	// Refuses a URL without a host, such as a scheme followed directly by a path or by ":80".
	ERR_FAIL_COND_V(url.empty(), ERR_INVALID_PARAMETER);
	return OK;
}

// Whether a header line names the header (case aside).
static bool _is_header(const String &p_line, const char *p_name) {
	// Only the line is lowered, so p_name must be given in lower case. "User-Agent : x" matches
	// "user-agent" after trimming; a line without a colon matches nothing.
	int colon = p_line.find(":");
	return colon >= 0 && p_line.substr(0, colon).strip_edges().to_lower() == p_name;
}

// Refused input is answered by the return value alone, without a signal. Once requesting is set,
// the outcome arrives through the signal; a connection that fails at once without threads is
// reported both ways.
Error HTTPRequest::request(const String &p_url, const Vector<String> &p_custom_headers, bool p_ssl_validate_domain, HTTPClient::Method p_method, const String &p_request_data) {
	ERR_FAIL_COND_V(!is_inside_tree(), ERR_UNCONFIGURED);
	if (requesting) {
		ERR_EXPLAIN("HTTPRequest is processing a request. Wait for completion or cancel it before attempting a new one.");
		ERR_FAIL_V(ERR_BUSY);
	}
	ERR_FAIL_INDEX_V(p_method, HTTPClient::METHOD_MAX, ERR_INVALID_PARAMETER);
	for (int i = 0; i < p_custom_headers.size(); i++) {
		// A line break inside a header would start another header line or end the head of the
		// request.
		if (!HTTPClient::is_safe_text(p_custom_headers[i], true)) {
			ERR_PRINT("HTTPRequest: a header holds control characters.");
			return ERR_INVALID_PARAMETER;
		}
	}

	method = p_method;

	// Comes before requesting is set, so a refused URL leaves the node free for another request.
	Error err = _parse_url(p_url);
	if (err)
		return err;

	validate_ssl = p_ssl_validate_domain;

	// The defaults are added only where the caller gave no such header, so a caller's own
	// User-Agent or Accept is what gets sent.
	bool has_user_agent = false;
	bool has_accept = false;
	headers = p_custom_headers;

	request_data = p_request_data;

	for (int i = 0; i < headers.size(); i++) {
		if (_is_header(headers[i], "user-agent"))
			has_user_agent = true;
		if (_is_header(headers[i], "accept"))
			has_accept = true;
	}

	if (!has_user_agent)
		headers.push_back("User-Agent: VexelEngine/" + String(VERSION_MKSTRING) + " (" + OS::get_singleton()->get_name() + ")");
	if (!has_accept)
		headers.push_back("Accept: */*");

	requesting = true;
	// Taken once per request(): redirects do not restart the clock, so the timeout covers the
	// whole chain of them.
	started_msec = OS::get_singleton()->get_ticks_msec();
	// no single wait (a TLS handshake, a blocking read) outlasts the timeout
	client->set_blocking_timeout(timeout > 0 ? MAX(1, (int)(timeout * 1000)) : StreamPeerTCP::DEFAULT_BLOCKING_TIMEOUT_MSEC);

	if (use_threads) {
		// Both flags must be reset before the thread exists, because the worker reads one and sets
		// the other as soon as it runs.
		thread_done = false;
		thread_request_quit = false;
		client->set_blocking_mode(true);
		thread = Thread::create(_thread_func, this);
		if (!thread) {
			requesting = false;
			ERR_FAIL_V(ERR_CANT_CREATE);
		}
		set_process(timeout > 0); // only to watch the time
	} else {
		// Without a worker the steps run inside the node's frame, where a blocking call would hold
		// up everything else.
		client->set_blocking_mode(false);
		err = _request();
		if (err != OK) {
			// requesting stays set until the deferred _request_done() runs, so another request()
			// gets ERR_BUSY until then.
			_defer_done(RESULT_CANT_CONNECT, 0, DVector<String>(), DVector<uint8_t>());
			return ERR_CANT_CONNECT;
		}
		set_process(true);
	}

	return OK;
}

// Worker body: connects, then steps _update_connection() until that reports the end or
// cancel_request() asks it to quit. It frees nothing itself; joining the thread and cleaning up
// are left to cancel_request().
void HTTPRequest::_thread_func(void *p_userdata) {
	HTTPRequest *hr = (HTTPRequest *)p_userdata;

	Error err = hr->_request();

	if (err != OK) {
		hr->_defer_done(RESULT_CANT_CONNECT, 0, DVector<String>(), DVector<uint8_t>());
	} else {
		while (!__atomic_load_n(&hr->thread_request_quit, __ATOMIC_ACQUIRE)) {
			bool exit = hr->_update_connection();
			if (exit)
				break;
			OS::get_singleton()->delay_usec(1);
		}
	}

	// Has to be reached on every way out and stay the last use of hr. cancel_request() loops until
	// it sees this flag, then joins the thread and tears down the state the worker was using.
	__atomic_store_n(&hr->thread_done, true, __ATOMIC_RELEASE);
}

// Ends the request without a signal and blocks until a worker has finished. It is also the cleanup
// of a completed request, called by _request_done(). Does nothing when no request is running.
void HTTPRequest::cancel_request() {
	if (!requesting)
		return;

	if (!use_threads) {
		set_process(false);
	} else {
		set_process(false);
		__atomic_store_n(&thread_request_quit, true, __ATOMIC_RELEASE);
		// a worker waiting on the network is woken; it then sees the quit
		while (!__atomic_load_n(&thread_done, __ATOMIC_ACQUIRE)) {
			// Repeated on each round, since the worker may enter another wait after one
			// interruption before it looks at the quit flag.
			client->interrupt();
			OS::get_singleton()->delay_usec(CANCEL_POLL_USEC);
		}
		Thread::wait_to_finish(thread);
		memdelete(thread);
		thread = nullptr;
	}

	// Only after the join, because the worker writes to this file in _update_connection().
	if (file) {
		memdelete(file);
		file = nullptr;
	}
	client->close();
	body.resize(0);
	got_response = false;
	response_code = -1;
	request_sent = false;
	requesting = false;
}

// Takes in the head of the response and follows a 301 or 302. Returning true tells
// _update_connection() to return *ret_value at once: true when the request ended with a queued
// error, false when the redirected request is under way. Returning false leaves *ret_value unset
// and means an ordinary response, as with a 302 that has no Location header.
bool HTTPRequest::_handle_response(bool *ret_value) {
	// a head without header lines is a response too
	got_response = true;
	response_code = client->get_response_code();
	List<String> rheaders;
	client->get_response_headers(&rheaders);
	response_headers.resize(0);
	__atomic_store_n(&downloaded, 0, __ATOMIC_RELAXED);
	for (List<String>::Element *E = rheaders.front(); E; E = E->next())
		response_headers.push_back(E->get());

	// redirections counts the redirects already followed: with max_redirects at 8 the ninth ends
	// the request, with 0 the first does, and a negative value lifts the limit.
	if (response_code == 301 || response_code == 302) {
		// redirect
		if (max_redirects >= 0 && redirections >= max_redirects) {
			_defer_done(RESULT_REDIRECT_LIMIT_REACHED, response_code, response_headers, DVector<uint8_t>());
			*ret_value = true;
			return true;
		}

		String new_request;
		for (List<String>::Element *E = rheaders.front(); E; E = E->next()) {
			if (_is_header(E->get(), "location")) {
				String h = E->get();
				// Cut at the first colon only, so the colons of a full URL in the value are kept.
				new_request = h.substr(h.find(":") + 1, h.length()).strip_edges();
				break;
			}
		}

		if (new_request != "") {
			// process redirect
			client->close();
			int new_redirs = redirections + 1; // because _parse_url clears it
			Error err;
			// A value starting with "http" is parsed as a full URL and can change host, port and
			// TLS. Other text replaces only the path, and the new connection goes to the same
			// host.
			if (new_request.begins_with("http")) {
				// new url, request all again
				err = _parse_url(new_request);
			} else if (HTTPClient::is_safe_text(new_request) && new_request.find(" ") < 0) {
				request_string = new_request;
				err = OK;
			} else {
				err = ERR_INVALID_PARAMETER;
			}
			if (err != OK) {
				_defer_done(RESULT_REQUEST_FAILED, response_code, response_headers, DVector<uint8_t>());
				*ret_value = true;
				return true;
			}

			err = _request();
			// Back to the state request() leaves behind: with request_sent false, the next
			// STATUS_CONNECTED step sends the request again.
			if (err == OK) {
				request_sent = false;
				got_response = false;
				body_len = -1;
				body.resize(0);
				__atomic_store_n(&downloaded, 0, __ATOMIC_RELAXED);
				redirections = new_redirs;
				*ret_value = false;
				return true;
			}
		}
	}

	return false;
}

// Queued rather than called directly because the worker comes through here too, and
// _request_done() joins that worker: called directly, the thread would wait for itself.
void HTTPRequest::_defer_done(int p_result, int p_code, const DVector<String> &p_headers, const DVector<uint8_t> &p_data) {
	MessageQueue::get_singleton()->push_call(get_instance_ID(), "_request_done", p_result, p_code, p_headers, p_data);
}

// Does one step for the client's present status. True means the request is over and its outcome
// has been queued; false means it must be called again. Runs on the worker when threads are used,
// otherwise from _notification().
bool HTTPRequest::_update_connection() {
	switch (client->get_status()) {
		case HTTPClient::STATUS_DISCONNECTED: {
			_defer_done(RESULT_CANT_CONNECT, 0, DVector<String>(), DVector<uint8_t>());
			return true; // end it, since it's doing something
		} break;
		case HTTPClient::STATUS_RESOLVING: {
			client->poll();
			// must wait
			return false;
		} break;
		case HTTPClient::STATUS_CANT_RESOLVE: {
			_defer_done(RESULT_CANT_RESOLVE, 0, DVector<String>(), DVector<uint8_t>());
			return true;

		} break;
		case HTTPClient::STATUS_CONNECTING: {
			client->poll();
			// must wait
			return false;
		} break; // connecting to ip
		case HTTPClient::STATUS_CANT_CONNECT: {
			_defer_done(RESULT_CANT_CONNECT, 0, DVector<String>(), DVector<uint8_t>());
			return true;

		} break;
		case HTTPClient::STATUS_CONNECTED: {
			if (request_sent) {
				if (!got_response) {
					// no body

					bool ret_value;

					if (_handle_response(&ret_value))
						return ret_value;

					_defer_done(RESULT_SUCCESS, response_code, response_headers, DVector<uint8_t>());
					return true;
				}
				if (body_len < 0) {
					// Chunked transfer is done
					_defer_done(RESULT_SUCCESS, response_code, response_headers, body);
					return true;
				}

				// A body of known length that arrives whole has already ended under STATUS_BODY,
				// so being back here with body_len at 0 or more means its byte count never
				// matched.
				_defer_done(RESULT_CHUNKED_BODY_SIZE_MISMATCH, response_code, response_headers, DVector<uint8_t>());
				return true;
				// request migh have been done
			} else {
				// did not request yet, do request

				Error err = client->request(method, request_string, headers, request_data);
				if (err != OK) {
					_defer_done(RESULT_CONNECTION_ERROR, 0, DVector<String>(), DVector<uint8_t>());
					return true;
				}

				request_sent = true;
				return false;
			}
		} break; // connected: break requests only accepted here
		case HTTPClient::STATUS_REQUESTING: {
			// must wait, still requesting
			client->poll();
			return false;

		} break; // request in progress, check status
		case HTTPClient::STATUS_BODY: {
			if (!got_response) {
				bool ret_value;

				if (_handle_response(&ret_value))
					return ret_value;

				// Ends before the download file is opened, so an empty response neither creates
				// nor overwrites it.
				if (!client->is_response_chunked() && client->get_response_body_length() == 0) {
					_defer_done(RESULT_SUCCESS, response_code, response_headers, DVector<uint8_t>());
					return true;
				}

				if (client->is_response_chunked()) {
					body_len = -1; // no body len because chunked, change your webserver configuration if you want body len
				} else {
					body_len = client->get_response_body_length();

					// An announced length over the limit fails before a byte is read. Chunked
					// bodies announce none and are caught by the running count further down.
					if (body_size_limit >= 0 && body_len > body_size_limit) {
						_defer_done(RESULT_BODY_SIZE_LIMIT_EXCEEDED, response_code, response_headers, DVector<uint8_t>());
						return true;
					}
				}

				if (download_to_file != String()) {
					file = FileAccess::open(download_to_file, FileAccess::WRITE);
					if (!file) {
						_defer_done(RESULT_DOWNLOAD_FILE_CANT_OPEN, response_code, response_headers, DVector<uint8_t>());
						return true;
					}
				}
			}

			client->poll();

			DVector<uint8_t> chunk = client->read_response_body_chunk();
			int64_t now = __atomic_add_fetch(&downloaded, (int64_t)chunk.size(), __ATOMIC_RELAXED);
			if (file) {
				DVector<uint8_t>::Read r = chunk.read();
				file->store_buffer(r.ptr(), chunk.size());
				if (file->get_error() != OK) {
					_defer_done(RESULT_DOWNLOAD_FILE_WRITE_ERROR, response_code, response_headers, DVector<uint8_t>());
					return true;
				}
			} else {
				body.append_array(chunk);
			}

			// The limit itself is allowed: with 1000, a body of 1000 bytes passes and one of 1001
			// fails.
			if (body_size_limit >= 0 && now > body_size_limit) {
				_defer_done(RESULT_BODY_SIZE_LIMIT_EXCEEDED, response_code, response_headers, DVector<uint8_t>());
				return true;
			}

			// Chunked bodies have body_len -1 and end through STATUS_CONNECTED instead. When a
			// file took the data, the body reported here is empty.
			if (body_len >= 0 && now == body_len) {
				_defer_done(RESULT_SUCCESS, response_code, response_headers, body);
				return true;
			}

			return false;

		} break; // request resulted in body: break which must be read
		case HTTPClient::STATUS_CONNECTION_ERROR: {
			_defer_done(RESULT_CONNECTION_ERROR, 0, DVector<String>(), DVector<uint8_t>());
			return true;
		} break;
		case HTTPClient::STATUS_SSL_HANDSHAKE_ERROR: {
			_defer_done(RESULT_SSL_HANDSHAKE_ERROR, 0, DVector<String>(), DVector<uint8_t>());
			return true;
		} break;
	}

	ERR_FAIL_V(false);
}

// Cleans up first and emits last, so a handler of the signal finds requesting cleared and can
// start the next request() right away.
void HTTPRequest::_request_done(int p_status, int p_code, const DVector<String> &p_headers, const DVector<uint8_t> &p_data) {
	if (!requesting)
		return; // the request this answered was cancelled meanwhile
	cancel_request();
	emit_signal("request_completed", p_status, p_code, p_headers, p_data);
}

void HTTPRequest::_notification(int p_what) {
	if (p_what == NOTIFICATION_PROCESS) {
		if (!requesting)
			return;
		// A timeout of 2.5 ends the request after 2500 ms. Called directly, not queued, since this
		// is the node's own notification and not the worker.
		if (timeout > 0 && OS::get_singleton()->get_ticks_msec() - started_msec > (uint64_t)(timeout * 1000)) {
			_request_done(RESULT_TIMEOUT, 0, DVector<String>(), DVector<uint8_t>());
			return;
		}
		// The worker steps the connection by itself; stepping it here as well would put two
		// threads on one client.
		if (use_threads)
			return;
		bool done = _update_connection();
		if (done)
			set_process(false);
	}

	// A request still running when the node leaves the tree is dropped without a signal.
	if (p_what == NOTIFICATION_EXIT_TREE) {
		if (requesting)
			cancel_request();
	}
}

// Fixed during a request, because cancel_request() goes by use_threads to decide whether there is
// a worker to join.
void HTTPRequest::set_use_threads(bool p_use) {
	ERR_FAIL_COND(requesting);
	use_threads = p_use;
}

bool HTTPRequest::is_using_threads() const {
	return use_threads;
}

// A negative value lifts the limit.
void HTTPRequest::set_body_size_limit(int p_bytes) {
	ERR_FAIL_COND(requesting);
	body_size_limit = p_bytes;
}

int HTTPRequest::get_body_size_limit() const {
	return (int)body_size_limit;
}

void HTTPRequest::set_download_file(const String &p_file) {
	ERR_FAIL_COND(requesting);
	download_to_file = p_file;
}

String HTTPRequest::get_download_file() const {
	return download_to_file;
}

HTTPClient::Status HTTPRequest::get_http_client_status() const {
	return client->get_status();
}

void HTTPRequest::set_max_redirects(int p_max) {
	max_redirects = p_max;
}

int HTTPRequest::get_max_redirects() const {
	return max_redirects;
}

void HTTPRequest::set_timeout(float p_seconds) {
	ERR_FAIL_COND(p_seconds < 0);
	timeout = p_seconds;
}

float HTTPRequest::get_timeout() const {
	return timeout;
}

int HTTPRequest::get_downloaded_bytes() const {
	return (int)__atomic_load_n(&downloaded, __ATOMIC_RELAXED);
}

// -1 until a length is known and for chunked bodies. The value outlives the request, as
// cancel_request() does not reset it.
int HTTPRequest::get_body_size() const {
	return (int)body_len;
}

// Entry point for scripts: copies the headers into the Vector that request() takes. The cast of
// p_method is unchecked here because request() checks its range.
Error HTTPRequest::_request_bind(const String &p_url, const DVector<String> &p_custom_headers, bool p_ssl_validate_domain, int p_method, const String &p_request_data) {
	Vector<String> h;
	for (int i = 0; i < p_custom_headers.size(); i++)
		h.push_back(p_custom_headers.get(i));
	return request(p_url, h, p_ssl_validate_domain, (HTTPClient::Method)p_method, p_request_data);
}

void HTTPRequest::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("request", "url", "custom_headers", "ssl_validate_domain", "method", "request_data"), &HTTPRequest::_request_bind, DEFVAL(DVector<String>()), DEFVAL(true), DEFVAL(HTTPClient::METHOD_GET), DEFVAL(String()));
	ObjectTypeDB::bind_method(_MD("cancel_request"), &HTTPRequest::cancel_request);

	ObjectTypeDB::bind_method(_MD("get_http_client_status"), &HTTPRequest::get_http_client_status);

	ObjectTypeDB::bind_method(_MD("set_use_threads", "enable"), &HTTPRequest::set_use_threads);
	ObjectTypeDB::bind_method(_MD("is_using_threads"), &HTTPRequest::is_using_threads);

	ObjectTypeDB::bind_method(_MD("set_body_size_limit", "bytes"), &HTTPRequest::set_body_size_limit);
	ObjectTypeDB::bind_method(_MD("get_body_size_limit"), &HTTPRequest::get_body_size_limit);

	ObjectTypeDB::bind_method(_MD("set_max_redirects", "amount"), &HTTPRequest::set_max_redirects);
	ObjectTypeDB::bind_method(_MD("get_max_redirects"), &HTTPRequest::get_max_redirects);

	ObjectTypeDB::bind_method(_MD("set_download_file", "path"), &HTTPRequest::set_download_file);
	ObjectTypeDB::bind_method(_MD("get_download_file"), &HTTPRequest::get_download_file);

	ObjectTypeDB::bind_method(_MD("set_timeout", "seconds"), &HTTPRequest::set_timeout);
	ObjectTypeDB::bind_method(_MD("get_timeout"), &HTTPRequest::get_timeout);

	ObjectTypeDB::bind_method(_MD("get_downloaded_bytes"), &HTTPRequest::get_downloaded_bytes);
	ObjectTypeDB::bind_method(_MD("get_body_size"), &HTTPRequest::get_body_size);

	// Bound because _defer_done() reaches it by name through the message queue.
	ObjectTypeDB::bind_method(_MD("_request_done", "result", "response_code", "headers", "body"), &HTTPRequest::_request_done);

	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "use_threads"), "set_use_threads", "is_using_threads");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "body_size_limit", PROPERTY_HINT_RANGE, "-1,2000000000"), "set_body_size_limit", "get_body_size_limit");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "max_redirects", PROPERTY_HINT_RANGE, "-1,1024"), "set_max_redirects", "get_max_redirects");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "timeout", PROPERTY_HINT_RANGE, "0,86400,0.1"), "set_timeout", "get_timeout");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "download_file", PROPERTY_HINT_FILE), "set_download_file", "get_download_file");

	ADD_SIGNAL(MethodInfo("request_completed", PropertyInfo(Variant::INT, "result"), PropertyInfo(Variant::INT, "response_code"), PropertyInfo(Variant::STRING_ARRAY, "headers"), PropertyInfo(Variant::RAW_ARRAY, "body")));

	BIND_CONSTANT(RESULT_SUCCESS);
	BIND_CONSTANT(RESULT_CHUNKED_BODY_SIZE_MISMATCH);
	BIND_CONSTANT(RESULT_CANT_CONNECT);
	BIND_CONSTANT(RESULT_CANT_RESOLVE);
	BIND_CONSTANT(RESULT_CONNECTION_ERROR);
	BIND_CONSTANT(RESULT_SSL_HANDSHAKE_ERROR);
	BIND_CONSTANT(RESULT_NO_RESPONSE);
	BIND_CONSTANT(RESULT_BODY_SIZE_LIMIT_EXCEEDED);
	BIND_CONSTANT(RESULT_REQUEST_FAILED);
	BIND_CONSTANT(RESULT_DOWNLOAD_FILE_CANT_OPEN);
	BIND_CONSTANT(RESULT_DOWNLOAD_FILE_WRITE_ERROR);
	BIND_CONSTANT(RESULT_REDIRECT_LIMIT_REACHED);
	BIND_CONSTANT(RESULT_TIMEOUT);
}

HTTPRequest::HTTPRequest() {
	client.instance();
}

// A worker holds a pointer to this object, so it must be joined before the members go away.
HTTPRequest::~HTTPRequest() {
	if (requesting)
		cancel_request();
	if (file)
		memdelete(file);
}
