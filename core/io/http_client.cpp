/*
 * Runs HTTP/1.1 requests over one stream as a state machine held in `status`. connect() starts a
 * name lookup or a TCP connection, and repeated poll() calls carry it through the optional TLS
 * handshake to STATUS_CONNECTED. A request is then written in one go, poll() collects the response
 * head, and _parse_head() decides whether a body follows. While the status is STATUS_BODY the
 * caller fetches the body piece by piece; once it is used up the status returns to
 * STATUS_CONNECTED and the same connection can take the next request. Partly received heads and
 * chunks are kept in members between calls, so non-blocking use can stop at any byte.
 */
#include "core/io/http_client.h"

#include <string.h>

#include "core/dictionary.h"
#include "core/io/stream_peer_ssl.h"
#include "core/object_type_db.h"

// Indexed by Method, so the order must stay that of the enum.
static const char *_methods[HTTPClient::METHOD_MAX] = {
	"GET",
	"HEAD",
	"POST",
	"PUT",
	"DELETE",
	"OPTIONS",
	"TRACE",
	"CONNECT"
};

// Refuses control characters because a CR or LF inside a URL, host or header would end the line
// and let the rest pass as further header lines. Empty text passes, so callers that need some text
// test for that themselves.
bool HTTPClient::is_safe_text(const String &p_text, bool p_allow_tab) {
	int len = p_text.length();
	const CharType *s = p_text.c_str();
	for (int i = 0; i < len; i++) {
		CharType c = s[i];
		if (c == '\t' && p_allow_tab)
			continue;
		if (c < 0x20 || c == 0x7F)
			return false;
	}
	return true;
}

// The name of a header line, before its ':', stripped and in lower case.
static String _header_name(const String &p_header) {
	int colon = p_header.find(":");
	// A line without a colon gives an empty name, which matches none of the names the callers
	// compare with.
	if (colon < 0)
		return String();
	return p_header.substr(0, colon).strip_edges().to_lower();
}

Error HTTPClient::connect(const String &p_host, int p_port, bool p_ssl, bool p_verify_host, IP_Address::AddrType p_type) {
	// Whatever was open is dropped before the arguments are checked, so a refused call also leaves
	// the client disconnected.
	close();
	ERR_FAIL_COND_V(p_port < 1 || p_port > 65535, ERR_INVALID_PARAMETER);
	String host = p_host;
	if (host.begins_with("http://"))
		host = host.substr(7, host.length() - 7);
	else if (host.begins_with("https://"))
		host = host.substr(8, host.length() - 8);
	// The host is later copied into the Host header and used for the lookup, so it must be a
	// single clean word.
	if (host.empty() || !is_safe_text(host) || host.find(" ") >= 0) {
		ERR_PRINT("HTTP: the host is empty or holds spaces or control characters.");
		return ERR_INVALID_PARAMETER;
	}
	if (p_ssl && !StreamPeerSSL::is_available()) {
		ERR_PRINT("HTTP: TLS is not available in this build; https cannot be used.");
		return ERR_UNAVAILABLE;
	}

	conn_port = p_port;
	conn_host = host;
	// "[v6 address]" names an IPv6 address
	conn_address = host;
	// conn_host keeps the brackets for the Host header, while the lookup, the connection and the
	// TLS host check use the bare address: "[::1]" has 5 characters, and the 3 from index 1 give
	// "::1".
	if (host.begins_with("[") && host.ends_with("]"))
		conn_address = host.substr(1, host.length() - 2);
	ssl = p_ssl;
	ssl_verify_host = p_verify_host;
	// Plain TCP is the stream to begin with; poll() replaces it with the TLS peer after a
	// successful handshake.
	connection = tcp_connection;
	ERR_FAIL_COND_V(tcp_connection.is_null(), ERR_UNAVAILABLE);

	// A literal address needs no lookup, so the RESOLVING state is skipped.
	if (conn_address.is_valid_ip_address()) {
		Error err = tcp_connection->connect(IP_Address(conn_address), (uint16_t)p_port);
		if (err) {
			status = STATUS_CANT_CONNECT;
			return err;
		}
		status = STATUS_CONNECTING;
	} else {
		ERR_FAIL_COND_V(!IP::get_singleton(), ERR_UNCONFIGURED);
		// The queue item belongs to this client until it is erased, which poll() does when the
		// lookup ends and close() does when it is cut short.
		resolving = IP::get_singleton()->resolve_hostname_queue_item(conn_address, p_type);
		status = STATUS_RESOLVING;
	}
	return OK;
}

void HTTPClient::set_connection(const Ref<StreamPeer> &p_connection) {
	// Must come before the assignment, since close() clears `connection`. The given stream counts
	// as connected at once, without lookup or handshake; a null one is caught by _send_request().
	close();
	connection = p_connection;
	status = STATUS_CONNECTED;
}

Ref<StreamPeer> HTTPClient::get_connection() const {
	return connection;
}

// Shared by request() and request_raw(). It needs STATUS_CONNECTED, so the previous response's
// body must have been read to its end first. A refused argument leaves the connection as it was; a
// failed write closes it.
Error HTTPClient::_send_request(Method p_method, const String &p_url, const Vector<String> &p_headers, const uint8_t *p_body, int p_body_size) {
	ERR_FAIL_INDEX_V(p_method, METHOD_MAX, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(status!=STATUS_CONNECTED, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(connection.is_null(), ERR_INVALID_DATA);
	if (p_url.empty() || !is_safe_text(p_url)) {
		ERR_PRINT("HTTP: the URL is empty or holds control characters.");
		return ERR_INVALID_PARAMETER;
	}
	// Content-Length is added only for a non-empty body, and only when the caller's headers lack
	// one, so that it is not sent twice.
	bool add_length = p_body_size > 0;
	for (int i = 0; i < p_headers.size(); i++) {
		if (!is_safe_text(p_headers[i], true)) {
			ERR_PRINT("HTTP: a header holds control characters.");
			return ERR_INVALID_PARAMETER;
		}
		if (_header_name(p_headers[i]) == "content-length")
			add_length = false;
	}

	String request = String(_methods[p_method]) + " " + p_url + " HTTP/1.1\r\n";
	// The port is written even when it is the default one, as in "Host: example.com:80".
	request += "Host: " + conn_host + ":" + itos(conn_port) + "\r\n";
	for (int i = 0; i < p_headers.size(); i++)
		request += p_headers[i] + "\r\n";
	if (add_length)
		request += "Content-Length: " + itos(p_body_size) + "\r\n";
	request += "\r\n";
	CharString cs = request.utf8();

	// Head and body are joined in one buffer so that a single put_data() sends both.
	Vector<uint8_t> data;
	Error err = data.resize(cs.length() + p_body_size);
	ERR_FAIL_COND_V(err != OK, err);
	memcpy(data.ptrw(), cs.get_data(), cs.length());
	if (p_body_size)
		memcpy(data.ptrw() + cs.length(), p_body, p_body_size);

	err = connection->put_data(data.ptr(), data.size());
	if (err) {
		// close() sets STATUS_DISCONNECTED, so the error status has to be assigned after it. The
		// same order is kept wherever a failure closes the client.
		close();
		status = STATUS_CONNECTION_ERROR;
		return err;
	}
	// Remembered for _parse_head(): the answer to HEAD may announce a length although no body
	// follows.
	head_request = p_method == METHOD_HEAD;
	status = STATUS_REQUESTING;
	return OK;
}

Error HTTPClient::request_raw(Method p_method, const String &p_url, const Vector<String> &p_headers, const DVector<uint8_t> &p_body) {
	// `r` keeps the body's memory accessible and must live until the send returns.
	DVector<uint8_t>::Read r = p_body.read();
	return _send_request(p_method, p_url, p_headers, r.ptr(), p_body.size());
}

Error HTTPClient::request(Method p_method, const String &p_url, const Vector<String> &p_headers, const String &p_body) {
	CharString cs = p_body.utf8();
	// The size is counted in UTF-8 bytes, not characters: "é" is one character but gives a length
	// of 2.
	return _send_request(p_method, p_url, p_headers, (const uint8_t *)cs.get_data(), p_body.empty() ? 0 : cs.length());
}

Error HTTPClient::send_body_text(const String &p_body) {
	return OK;
}

Error HTTPClient::send_body_data(const DVector<uint8_t> &p_body) {
	return OK;
}

bool HTTPClient::has_response() const {
	// Becomes false again once get_response_headers() has handed the lines over, as that empties
	// the list.
	return response_headers.size() != 0;
}

bool HTTPClient::is_response_chunked() const {
	return chunked;
}

int HTTPClient::get_response_code() const {
	// Goes back to 0 on close(), also when a failed transfer closes the client. A new request
	// leaves the previous code in place until the next head is parsed.
	return response_num;
}

// Hands the header lines over once: they are appended to r_response and forgotten here, so a
// second call for the same response gives ERR_INVALID_PARAMETER.
Error HTTPClient::get_response_headers(List<String> *r_response) {
	if (!response_headers.size())
		return ERR_INVALID_PARAMETER;
	for (int i = 0; i < response_headers.size(); i++)
		r_response->push_back(response_headers[i]);
	response_headers.clear();
	return OK;
}

// Returns the client to its unconnected state and can be called at any time. The TCP object itself
// is kept for the next connect(); a stream from set_connection() is merely let go, without a
// disconnect call.
void HTTPClient::close() {
	if (tcp_connection.is_valid() && tcp_connection->get_status() != StreamPeerTCP::STATUS_NONE)
		tcp_connection->disconnect();
	connection = Ref<StreamPeer>();
	status = STATUS_DISCONNECTED;
	// A lookup still in the queue is withdrawn, as nobody would collect its result.
	if (resolving != IP::RESOLVER_INVALID_ID) {
		if (IP::get_singleton())
			IP::get_singleton()->erase_resolve_item(resolving);
		resolving = IP::RESOLVER_INVALID_ID;
	}
	// Half-read data and counters must go too, or the next connection would begin in the middle of
	// the old response.
	response_headers.clear();
	response_str.clear();
	chunk.clear();
	body_size = 0;
	body_left = 0;
	chunk_left = 0;
	chunked = false;
	in_trailer = false;
	response_num = 0;
	head_request = false;
}

// Ends a transfer that cannot go on. The connection is closed because the position in the stream
// is no longer known or the peer has gone. A null p_why prints nothing, which is used for plain
// connection errors.
void HTTPClient::_fail_transfer(Error p_err, const char *p_why) {
	if (p_why)
		ERR_PRINT(p_why);
	close();
	status = STATUS_CONNECTION_ERROR;
}

// In blocking mode this delivers all p_bytes or an error. Otherwise it may deliver fewer, and
// r_received of 0 with OK means nothing has arrived yet, which callers take as a reason to return
// and be called again.
Error HTTPClient::_get_http_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	if (blocking) {
		Error err = connection->get_data(p_buffer, p_bytes);
		r_received = err == OK ? p_bytes : 0;
		return err;
	}
	return connection->get_partial_data(p_buffer, p_bytes, r_received);
}

// Accepts neither signs nor spaces, and the digit limit keeps the later conversion from
// overflowing: 18 digits stay below the 64-bit maximum of about 9.2e18.
static bool _all_digits(const String &p_text, int p_max_digits) {
	if (p_text.empty() || p_text.length() > p_max_digits)
		return false;
	for (int i = 0; i < p_text.length(); i++) {
		if (p_text[i] < '0' || p_text[i] > '9')
			return false;
	}
	return true;
}

// Takes the complete head gathered by poll(), resets what belonged to the previous response and
// picks the next status. It leaves STATUS_REQUESTING in place only after an interim response,
// which tells poll() to go on reading.
Error HTTPClient::_parse_head() {
	String response;
	response.parse_utf8((const char *)response_str.ptr(), response_str.size());
	// Emptied at once so that the next head, interim or final, starts from nothing.
	response_str.clear();
	Vector<String> responses = response.split("\n");
	body_size = 0;
	body_left = 0;
	chunk_left = 0;
	chunked = false;
	in_trailer = false;
	response_num = RESPONSE_OK;
	response_headers.clear();

	bool first = true;
	bool have_length = false;
	for (int i = 0; i < responses.size(); i++) {
		// Splitting at "\n" and stripping also removes the "\r", so both line endings are
		// understood.
		String s = responses[i].strip_edges();
		if (s.length() == 0)
			continue;
		if (first) {
			first = false;
			// In "HTTP/1.1 404 Not Found" slice 1 is "404". Anything that is not a number from 100
			// to 999 is refused.
			String code = s.get_slice(" ", 1);
			if (!s.begins_with("HTTP/") || !_all_digits(code, 3) || code.to_int() < 100) {
				_fail_transfer(ERR_INVALID_DATA, "HTTP: the response does not begin with a status line.");
				return ERR_INVALID_DATA;
			}
			response_num = code.to_int();
			continue;
		}
		String name = _header_name(s);
		if (name == "content-length") {
			String v = s.substr(s.find(":") + 1, s.length()).strip_edges();
			// A repeated Content-Length is tolerated only with the same value: 5 and 5 pass, 5 and
			// 6 end the transfer, since the end of the body would be ambiguous. have_length is
			// needed because a body_size of 0 may also be a length that was sent.
			if (!_all_digits(v, 18) || (have_length && v.to_int64() != body_size)) {
				_fail_transfer(ERR_INVALID_DATA, "HTTP: the response has an invalid Content-Length.");
				return ERR_INVALID_DATA;
			}
			have_length = true;
			body_size = v.to_int64();
			body_left = body_size;
		} else if (name == "transfer-encoding") {
			String encoding = s.substr(s.find(":") + 1, s.length()).strip_edges();
			if (encoding.to_lower() == "chunked")
				chunked = true;
		}
		response_headers.push_back(s);
	}

	// 101 is left out because it is a final answer: the connection changes its protocol after it.
	if (response_num >= 100 && response_num < 200 && response_num != RESPONSE_SWITCHING_PROTOCOLS) {
		// an interim response: the real one follows
		response_headers.clear();
		body_size = body_left = 0;
		chunked = false;
		return OK;
	}
	// These responses carry no body whatever their headers say. Without this, a HEAD answer with
	// "Content-Length: 5000" would leave the client waiting for 5000 bytes that do not come.
	if (head_request || response_num == RESPONSE_NO_CONTENT || response_num == RESPONSE_NOT_MODIFIED || response_num == RESPONSE_SWITCHING_PROTOCOLS) {
		body_size = body_left = 0;
		chunked = false;
	}
	if (chunked)
		body_size = body_left = 0; // the chunks say how long it is
	// With nothing to read the client is ready for the next request straight away.
	status = (body_size != 0 || chunked) ? STATUS_BODY : STATUS_CONNECTED;
	return OK;
}

// Advances the connection or the response head by what is possible now; call it repeatedly and
// watch get_status(), since OK may merely mean that work is still under way.
Error HTTPClient::poll() {
	switch (status) {
		case STATUS_RESOLVING: {
			ERR_FAIL_COND_V(resolving==IP::RESOLVER_INVALID_ID, ERR_BUG);
			IP::ResolverStatus rstatus = IP::get_singleton()->get_resolve_item_status(resolving);
			switch (rstatus) {
				case IP::RESOLVER_STATUS_WAITING:
					return OK; // still resolving
				case IP::RESOLVER_STATUS_DONE: {
					// The address is copied out before the queue item that holds it is erased.
					IP_Address host = IP::get_singleton()->get_resolve_item_address(resolving);
					IP::get_singleton()->erase_resolve_item(resolving);
					resolving = IP::RESOLVER_INVALID_ID;
					Error err = tcp_connection->connect(host, (uint16_t)conn_port);
					if (err) {
						status = STATUS_CANT_CONNECT;
						return err;
					}
					status = STATUS_CONNECTING;
				} break;
				case IP::RESOLVER_STATUS_NONE:
				case IP::RESOLVER_STATUS_ERROR: {
					IP::get_singleton()->erase_resolve_item(resolving);
					// Clearing the id before close() keeps the item from being erased a second
					// time there.
					resolving = IP::RESOLVER_INVALID_ID;
					close();
					status = STATUS_CANT_RESOLVE;
					return ERR_CANT_RESOLVE;
				} break;
			}
		} break;
		case STATUS_CONNECTING: {
			StreamPeerTCP::Status s = tcp_connection->get_status();
			switch (s) {
				case StreamPeerTCP::STATUS_CONNECTING:
					return OK;
				case StreamPeerTCP::STATUS_CONNECTED: {
					if (ssl) {
						Ref<StreamPeerSSL> ssl_peer = StreamPeerSSL::create_ref();
						// The handshake runs over the connected TCP stream and is given the
						// address without brackets for the host check. A null peer is treated like
						// a failed handshake.
						Error err = ssl_peer.is_valid() ? ssl_peer->connect(tcp_connection, ssl_verify_host, conn_address) : ERR_UNAVAILABLE;
						if (err != OK) {
							close();
							status = STATUS_SSL_HANDSHAKE_ERROR;
							return ERR_CANT_CONNECT;
						}
						connection = ssl_peer;
					}
					status = STATUS_CONNECTED;
					return OK;
				} break;
				case StreamPeerTCP::STATUS_ERROR:
				case StreamPeerTCP::STATUS_NONE: {
					close();
					status = STATUS_CANT_CONNECT;
					return ERR_CANT_CONNECT;
				} break;
			}
		} break;
		case STATUS_CONNECTED:
		// The body is not read here; read_response_body_chunk() does that.
		case STATUS_BODY:
			return OK;
		case STATUS_CONNECTION_ERROR:
			return ERR_CONNECTION_ERROR;
		case STATUS_CANT_CONNECT:
			return ERR_CANT_CONNECT;
		case STATUS_CANT_RESOLVE:
			return ERR_CANT_RESOLVE;
		case STATUS_SSL_HANDSHAKE_ERROR:
			return OK;
		case STATUS_REQUESTING: {
			// The head is read one byte at a time so that reading stops exactly at the blank line
			// and the first body byte stays in the stream.
			while (true) {
				uint8_t byte;
				int rec = 0;
				Error err = _get_http_data(&byte, 1, rec);
				if (err != OK) {
					close();
					status = STATUS_CONNECTION_ERROR;
					return ERR_CONNECTION_ERROR;
				}
				if (rec == 0)
					return OK; // nothing more has arrived yet
				response_str.push_back(byte);
				int rs = response_str.size();
				const uint8_t *p = response_str.ptr();
				// A blank line ends the head, written either as "\n\n" or as "\r\n\r\n".
				if ((rs >= 2 && p[rs - 2] == '\n' && p[rs - 1] == '\n') ||
						(rs >= 4 && p[rs - 4] == '\r' && p[rs - 3] == '\n' && p[rs - 2] == '\r' && p[rs - 1] == '\n')) {
					Error perr = _parse_head();
					if (perr != OK)
						return ERR_CONNECTION_ERROR;
					if (status != STATUS_REQUESTING)
						return OK;
					continue; // an interim response; the real head follows
				}
				// Bounds the memory taken by a server that sends no blank line. An interim head
				// empties the buffer, so the limit applies to each head separately.
				if (rs > MAX_HEAD_SIZE) {
					_fail_transfer(ERR_INVALID_DATA, "HTTP: the response head is too large.");
					return ERR_CONNECTION_ERROR;
				}
			}
		} break;
		case STATUS_DISCONNECTED:
			return ERR_UNCONFIGURED;
	}
	return OK;
}

// Uses up the headers like get_response_headers(). When a name occurs twice with the same
// spelling, the later value replaces the earlier one.
Dictionary HTTPClient::_get_response_headers_as_dictionary() {
	List<String> rh;
	get_response_headers(&rh);
	Dictionary ret;
	for (const List<String>::Element *E = rh.front(); E; E = E->next()) {
		String s = E->get();
		int sp = s.find(":");
		if (sp == -1)
			continue;
		String key = s.substr(0, sp).strip_edges();
		String value = s.substr(sp + 1, s.length()).strip_edges();
		ret[key] = value;
	}
	return ret;
}

DVector<String> HTTPClient::_get_response_headers() {
	List<String> rh;
	get_response_headers(&rh);
	DVector<String> ret;
	for (const List<String>::Element *E = rh.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

// The announced length, which does not shrink while the body is read; it is 0 for a chunked
// response, whose length is not known beforehand.
int64_t HTTPClient::get_response_body_length() const {
	return body_size;
}

// Returns at most one whole chunk per call. An empty result can mean that data is still missing,
// that the body has ended or that the transfer failed, so the caller must look at the status.
// `chunk` and `chunk_left` carry partial progress over to the next call.
DVector<uint8_t> HTTPClient::_read_chunked() {
	DVector<uint8_t> ret;
	while (true) {
		if (chunk_left == 0) {
			// a chunk-size line, or a line of the trailer after the last chunk
			uint8_t b;
			int rec = 0;
			Error err = _get_http_data(&b, 1, rec);
			if (err != OK) {
				_fail_transfer(err, nullptr);
				return ret;
			}
			if (rec == 0)
				return ret;
			chunk.push_back(b);
			int cs = chunk.size();
			bool line_end = cs >= 2 && chunk[cs - 2] == '\r' && chunk[cs - 1] == '\n';
			if (in_trailer) {
				// The buffer holds the whole trailer, not just its current line, so this limits
				// all of it together.
				if (cs > MAX_HEAD_SIZE) {
					_fail_transfer(ERR_INVALID_DATA, "HTTP: the chunk trailer is too large.");
					return ret;
				}
				if (!line_end)
					continue;
				// the empty line ends the trailer; any other trailer line is skipped
				if (cs == 2 || (cs >= 4 && chunk[cs - 4] == '\r' && chunk[cs - 3] == '\n')) {
					chunk.clear();
					in_trailer = false;
					status = STATUS_CONNECTED;
					return ret;
				}
				continue;
			}
			// The count includes the line end, leaving 30 characters for the size itself.
			if (cs > 32) {
				_fail_transfer(ERR_INVALID_DATA, "HTTP Invalid chunk hex len");
				return ret;
			}
			if (!line_end)
				continue;
			String size_text = String::utf8((const char *)chunk.ptr(), cs - 2);
			// Signs are refused separately so that the length cannot come out negative.
			if (size_text.empty() || size_text[0] == '+' || size_text[0] == '-' || !size_text.is_valid_hex_number(false)) {
				_fail_transfer(ERR_INVALID_DATA, "HTTP Chunk len not in hex!!");
				return ret;
			}
			int first = 0; // leading zeros do not count
			while (first < size_text.length() - 1 && size_text[first] == '0')
				first++;
			// Seven hex digits reach at most 0xFFFFFFF, 268435455, which fits an int; longer
			// numbers are replaced by a value that fails the next check. "0000001A" has 6 leading
			// zeros, so 2 digits count and the length is 26.
			int len = size_text.length() - first <= 7 ? size_text.hex_to_int(false) : MAX_CHUNK_SIZE + 1;
			if (len > MAX_CHUNK_SIZE) {
				_fail_transfer(ERR_INVALID_DATA, "HTTP Chunk too big!! >16mb");
				return ret;
			}
			if (len == 0) {
				// the last chunk: the trailer follows, up to an empty line
				in_trailer = true;
				chunk.clear();
				// The line end of the size line is put back so that an immediate blank line
				// completes "\r\n\r\n" and is recognised as the end of the trailer.
				chunk.push_back('\r');
				chunk.push_back('\n');
				continue;
			}
			// The two extra bytes are the "\r\n" after the data: a size of 1A gives 26 + 2 = 28.
			// The buffer that held the size line now receives the chunk.
			chunk_left = len + 2;
			if (chunk.resize(chunk_left) != OK) {
				_fail_transfer(ERR_OUT_OF_MEMORY, "HTTP: out of memory for a chunk.");
				return ret;
			}
		}

		int rec = 0;
		// Writing continues behind what has already come: with 28 bytes expected and 18 left, the
		// offset is 28 - 18 = 10.
		Error err = _get_http_data(chunk.ptrw() + chunk.size() - chunk_left, chunk_left, rec);
		if (err != OK) {
			_fail_transfer(err, nullptr);
			return ret;
		}
		if (rec == 0)
			return ret;
		chunk_left -= rec;
		if (chunk_left > 0)
			continue;
		int cs = chunk.size();
		// Any other ending means that the announced size and the data disagree, so the next size
		// line could not be found.
		if (chunk[cs - 2] != '\r' || chunk[cs - 1] != '\n') {
			_fail_transfer(ERR_INVALID_DATA, "HTTP Invalid chunk terminator (not \\r\\n)");
			return ret;
		}
		ret.resize_for_overwrite(cs - 2);
		{
			DVector<uint8_t>::Write w = ret.write();
			memcpy(w.ptr(), chunk.ptr(), cs - 2);
		}
		// Needed because the next call appends the new size line to this buffer.
		chunk.clear();
		return ret;
	}
}

// Call it repeatedly while the status is STATUS_BODY. A plain body comes in pieces of at most
// read_chunk_size bytes, a chunked one in the server's own chunks. An empty result alone does not
// mean the end.
DVector<uint8_t> HTTPClient::read_response_body_chunk() {
	ERR_FAIL_COND_V(status !=STATUS_BODY, ByteArray());
	if (chunked)
		return _read_chunked();

	DVector<uint8_t> ret;
	// The minimum is taken in 64 bits before the cast: with 5000000000 bytes left and a piece size
	// of 4096 the result is 4096, whereas casting body_left first would cut it.
	int to_read = (int)MIN((int64_t)read_chunk_size, body_left);
	if (ret.resize_for_overwrite(to_read) != OK) {
		_fail_transfer(ERR_OUT_OF_MEMORY, "HTTP: out of memory for the body.");
		return DVector<uint8_t>();
	}
	int got = 0;
	Error err = OK;
	{
		DVector<uint8_t>::Write w = ret.write();
		// Gathers as much as is available now, so a non-blocking call may return a shorter piece.
		while (got < to_read) {
			int rec = 0;
			err = _get_http_data(w.ptr() + got, to_read - got, rec);
			if (err != OK || rec == 0)
				break;
			got += rec;
		}
	}
	if (err != OK) {
		// the connection ended before the whole body came
		_fail_transfer(err, nullptr);
		// Bytes received earlier in this same call are dropped as well.
		return DVector<uint8_t>();
	}
	// Done after the block above so that the write access has ended before the array is resized.
	if (got < to_read)
		ret.resize(got);
	body_left -= got;
	if (body_left == 0)
		status = STATUS_CONNECTED;
	return ret;
}

HTTPClient::Status HTTPClient::get_status() const {
	return status;
}

void HTTPClient::set_blocking_mode(bool p_enable) {
	// Takes effect in _get_http_data(): poll() then waits for the complete head and body reads for
	// the full piece. Name lookup and connecting still advance through poll().
	blocking = p_enable;
}

bool HTTPClient::is_blocking_mode_enabled() const {
	return blocking;
}

void HTTPClient::set_read_chunk_size(int p_size) {
	// The upper bound is 16777216 bytes; a size outside the range leaves the old one in force.
	// Chunked bodies do not use this setting.
	ERR_FAIL_COND(p_size<256 || p_size>(1<<24));
	read_chunk_size = p_size;
}

void HTTPClient::set_blocking_timeout(int p_msec) {
	if (tcp_connection.is_valid())
		tcp_connection->set_blocking_timeout(p_msec);
}

// Acts on the TCP stream alone and changes no state of the client, nor does it reach a stream
// given to set_connection().
void HTTPClient::interrupt() {
	if (tcp_connection.is_valid())
		tcp_connection->interrupt();
}

String HTTPClient::query_string_from_dict(const Dictionary &p_dict) {
	String query = "";
	Array keys = p_dict.keys();
	for (int i = 0; i < keys.size(); ++i) {
		// Every pair brings its own "&", and the first one is removed after the loop: "&a=1&b=2"
		// becomes "a=1&b=2".
		query += "&" + String(keys[i]).http_escape() + "=" + String(p_dict[keys[i]]).http_escape();
	}
	query.erase(0, 1);
	return query;
}

// Script-facing form of request_raw(): scripts pass the headers as a DVector, which is copied into
// the Vector the C++ method takes. _request() does the same for request().
Error HTTPClient::_request_raw(Method p_method, const String &p_url, const DVector<String> &p_headers, const DVector<uint8_t> &p_body) {
	Vector<String> headers;
	for (int i = 0; i < p_headers.size(); i++)
		headers.push_back(p_headers.get(i));
	return request_raw(p_method, p_url, headers, p_body);
}

Error HTTPClient::_request(Method p_method, const String &p_url, const DVector<String> &p_headers, const String &p_body) {
	Vector<String> headers;
	for (int i = 0; i < p_headers.size(); i++)
		headers.push_back(p_headers.get(i));
	return request(p_method, p_url, headers, p_body);
}

// The names and default values here are what scripts depend on. The underscored wrappers are bound
// under the public names, while set_blocking_timeout() and interrupt() are left to C++ callers.
void HTTPClient::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("connect", "host", "port", "use_ssl", "verify_host", "ip_type"), &HTTPClient::connect, DEFVAL(false), DEFVAL(true), DEFVAL(IP_Address::TYPE_ANY));
	ObjectTypeDB::bind_method(_MD("set_connection", "connection:StreamPeer"), &HTTPClient::set_connection);
	ObjectTypeDB::bind_method(_MD("get_connection:StreamPeer"), &HTTPClient::get_connection);
	ObjectTypeDB::bind_method(_MD("request_raw", "method", "url", "headers", "body"), &HTTPClient::_request_raw);
	ObjectTypeDB::bind_method(_MD("request", "method", "url", "headers", "body"), &HTTPClient::_request, DEFVAL(String()));
	ObjectTypeDB::bind_method(_MD("send_body_text", "body"), &HTTPClient::send_body_text);
	ObjectTypeDB::bind_method(_MD("send_body_data", "body"), &HTTPClient::send_body_data);
	ObjectTypeDB::bind_method(_MD("close"), &HTTPClient::close);

	ObjectTypeDB::bind_method(_MD("has_response"), &HTTPClient::has_response);
	ObjectTypeDB::bind_method(_MD("is_response_chunked"), &HTTPClient::is_response_chunked);
	ObjectTypeDB::bind_method(_MD("get_response_code"), &HTTPClient::get_response_code);
	ObjectTypeDB::bind_method(_MD("get_response_headers"), &HTTPClient::_get_response_headers);
	ObjectTypeDB::bind_method(_MD("get_response_headers_as_dictionary"), &HTTPClient::_get_response_headers_as_dictionary);
	ObjectTypeDB::bind_method(_MD("get_response_body_length"), &HTTPClient::get_response_body_length);
	ObjectTypeDB::bind_method(_MD("read_response_body_chunk"), &HTTPClient::read_response_body_chunk);
	ObjectTypeDB::bind_method(_MD("set_read_chunk_size", "bytes"), &HTTPClient::set_read_chunk_size);

	ObjectTypeDB::bind_method(_MD("set_blocking_mode", "enabled"), &HTTPClient::set_blocking_mode);
	ObjectTypeDB::bind_method(_MD("is_blocking_mode_enabled"), &HTTPClient::is_blocking_mode_enabled);

	ObjectTypeDB::bind_method(_MD("get_status"), &HTTPClient::get_status);
	ObjectTypeDB::bind_method(_MD("poll:Error"), &HTTPClient::poll);

	ObjectTypeDB::bind_method(_MD("query_string_from_dict:String", "fields"), &HTTPClient::query_string_from_dict);

	BIND_CONSTANT(METHOD_GET);
	BIND_CONSTANT(METHOD_HEAD);
	BIND_CONSTANT(METHOD_POST);
	BIND_CONSTANT(METHOD_PUT);
	BIND_CONSTANT(METHOD_DELETE);
	BIND_CONSTANT(METHOD_OPTIONS);
	BIND_CONSTANT(METHOD_TRACE);
	BIND_CONSTANT(METHOD_CONNECT);
	BIND_CONSTANT(METHOD_MAX);

	BIND_CONSTANT(STATUS_DISCONNECTED);
	BIND_CONSTANT(STATUS_RESOLVING);
	BIND_CONSTANT(STATUS_CANT_RESOLVE);
	BIND_CONSTANT(STATUS_CONNECTING);
	BIND_CONSTANT(STATUS_CANT_CONNECT);
	BIND_CONSTANT(STATUS_CONNECTED);
	BIND_CONSTANT(STATUS_REQUESTING);
	BIND_CONSTANT(STATUS_BODY);
	BIND_CONSTANT(STATUS_CONNECTION_ERROR);
	BIND_CONSTANT(STATUS_SSL_HANDSHAKE_ERROR);

	BIND_CONSTANT(RESPONSE_CONTINUE);
	BIND_CONSTANT(RESPONSE_SWITCHING_PROTOCOLS);
	BIND_CONSTANT(RESPONSE_PROCESSING);
	BIND_CONSTANT(RESPONSE_OK);
	BIND_CONSTANT(RESPONSE_CREATED);
	BIND_CONSTANT(RESPONSE_ACCEPTED);
	BIND_CONSTANT(RESPONSE_NON_AUTHORITATIVE_INFORMATION);
	BIND_CONSTANT(RESPONSE_NO_CONTENT);
	BIND_CONSTANT(RESPONSE_RESET_CONTENT);
	BIND_CONSTANT(RESPONSE_PARTIAL_CONTENT);
	BIND_CONSTANT(RESPONSE_MULTI_STATUS);
	BIND_CONSTANT(RESPONSE_IM_USED);
	BIND_CONSTANT(RESPONSE_MULTIPLE_CHOICES);
	BIND_CONSTANT(RESPONSE_MOVED_PERMANENTLY);
	BIND_CONSTANT(RESPONSE_FOUND);
	BIND_CONSTANT(RESPONSE_SEE_OTHER);
	BIND_CONSTANT(RESPONSE_NOT_MODIFIED);
	BIND_CONSTANT(RESPONSE_USE_PROXY);
	BIND_CONSTANT(RESPONSE_TEMPORARY_REDIRECT);
	BIND_CONSTANT(RESPONSE_BAD_REQUEST);
	BIND_CONSTANT(RESPONSE_UNAUTHORIZED);
	BIND_CONSTANT(RESPONSE_PAYMENT_REQUIRED);
	BIND_CONSTANT(RESPONSE_FORBIDDEN);
	BIND_CONSTANT(RESPONSE_NOT_FOUND);
	BIND_CONSTANT(RESPONSE_METHOD_NOT_ALLOWED);
	BIND_CONSTANT(RESPONSE_NOT_ACCEPTABLE);
	BIND_CONSTANT(RESPONSE_PROXY_AUTHENTICATION_REQUIRED);
	BIND_CONSTANT(RESPONSE_REQUEST_TIMEOUT);
	BIND_CONSTANT(RESPONSE_CONFLICT);
	BIND_CONSTANT(RESPONSE_GONE);
	BIND_CONSTANT(RESPONSE_LENGTH_REQUIRED);
	BIND_CONSTANT(RESPONSE_PRECONDITION_FAILED);
	BIND_CONSTANT(RESPONSE_REQUEST_ENTITY_TOO_LARGE);
	BIND_CONSTANT(RESPONSE_REQUEST_URI_TOO_LONG);
	BIND_CONSTANT(RESPONSE_UNSUPPORTED_MEDIA_TYPE);
	BIND_CONSTANT(RESPONSE_REQUESTED_RANGE_NOT_SATISFIABLE);
	BIND_CONSTANT(RESPONSE_EXPECTATION_FAILED);
	BIND_CONSTANT(RESPONSE_UNPROCESSABLE_ENTITY);
	BIND_CONSTANT(RESPONSE_LOCKED);
	BIND_CONSTANT(RESPONSE_FAILED_DEPENDENCY);
	BIND_CONSTANT(RESPONSE_UPGRADE_REQUIRED);
	BIND_CONSTANT(RESPONSE_INTERNAL_SERVER_ERROR);
	BIND_CONSTANT(RESPONSE_NOT_IMPLEMENTED);
	BIND_CONSTANT(RESPONSE_BAD_GATEWAY);
	BIND_CONSTANT(RESPONSE_SERVICE_UNAVAILABLE);
	BIND_CONSTANT(RESPONSE_GATEWAY_TIMEOUT);
	BIND_CONSTANT(RESPONSE_HTTP_VERSION_NOT_SUPPORTED);
	BIND_CONSTANT(RESPONSE_INSUFFICIENT_STORAGE);
	BIND_CONSTANT(RESPONSE_NOT_EXTENDED);
}

HTTPClient::HTTPClient() {
	// Created once and used again by each connect(). It may be null, which connect() reports as
	// ERR_UNAVAILABLE.
	tcp_connection = StreamPeerTCP::create_ref();
}

HTTPClient::~HTTPClient() {
	// Also withdraws a pending lookup, which would otherwise stay in the resolver's queue.
	close();
}
