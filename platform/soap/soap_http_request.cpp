/*
 * Sends one SOAP POST for SoapHttpRequest and lets its before-post hook edit the outgoing
 * HttpRequest through SoapPostRequest, which holds a reference to that same request. Execute
 * clears the last results, fills the request from the public settings, calls the hook, performs
 * the exchange on client_, then copies the status back before deciding whether to throw.
 */
#include "platform/soap/soap_http_request.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/base/xml_encoding.h"

namespace vorn::platform {

namespace {

constexpr int kInvalidHeader = 12153;
constexpr const char* kAgent = "Vorn SOAP/1.0";

// A line that could split into two header lines, or with no name, would
// change the request beyond the one header asked for.
bool ValidHeaderLine(const std::string& line) {
  // The three-byte string makes NUL part of the set; a plain literal would end before it.
  if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
  const size_t colon = line.find(':');
  // Trimming the name must not shorten it, so " Name: v" and "Name : v" are refused, as is a line
  // with nothing before the colon.
  return colon != std::string::npos && colon > 0 && Trim(line.substr(0, colon)).size() == colon;
}

std::string HeaderName(const std::string& line) { return line.substr(0, line.find(':')); }

std::string MediaType(const std::string& content_type) {
  return Trim(content_type.substr(0, content_type.find(';')));
}

}  // namespace

bool SoapPostRequest::ReplaceHeader(const std::string& line) {
  if (!ValidHeaderLine(line)) {
    last_error_ = kInvalidHeader;
    return false;
  }
  const std::string name = HeaderName(line);
  // Content-Type is not kept as a header line: it overwrites mime_type, the value Execute derived
  // from use_utf8_in_header.
  if (SameText(name, "Content-Type")) {
    request_.mime_type = Trim(line.substr(line.find(':') + 1));
    return true;
  }
  // Clearing soap_action leaves this line, not Execute's value, to carry SOAPAction.
  if (SameText(name, "SOAPAction")) request_.soap_action.clear();
  auto& headers = request_.headers;
  headers.erase(std::remove_if(headers.begin(), headers.end(),
                               [&](const std::string& h) { return SameText(HeaderName(h), name); }),
                headers.end());
  headers.push_back(line);
  return true;
}

bool SoapPostRequest::SetClientCertificate(const std::string& pfx, const std::string& password) {
  request_.client_pfx = pfx;
  request_.client_pfx_password = password;
  return true;
}

bool SoapPostRequest::SetProxyUserName(const std::string& user) {
  request_.proxy_user = user;
  return true;
}

bool SoapPostRequest::SetProxyPassword(const std::string& password) {
  request_.proxy_pass = password;
  return true;
}

std::string SoapHttpRequest::Execute(const std::string& envelope) {
  status_ = 0;
  error_code_ = 0;
  may_have_arrived_ = false;
  aborted_ = false;
  content_type_.clear();

  if (!soap_action.empty() && !ValidHeaderLine("SOAPAction: " + soap_action)) {
    error_code_ = kInvalidHeader;
    throw ESoapHttpError("SOAPAction inválido: contém quebra de linha");
  }

  HttpRequest req;
  req.url = url;
  req.method = "POST";
  req.body = envelope;
  req.user_agent = kAgent;
  req.mime_type = use_utf8_in_header ? "text/xml; charset=utf-8" : "text/xml";
  req.soap_action = soap_action;
  // One timeout covers the exchange: the largest of the three, never below 0. For example, 5000, 0
  // and 30000 give 30000.
  req.timeout_ms = std::max({connect_timeout, send_timeout, receive_timeout, 0});
  if (!proxy.empty()) {
    size_t colon = proxy.rfind(':');
    const size_t bracket = proxy.rfind(']');
    // A colon before the last ']' belongs to a bracketed IPv6 address. "[::1]" keeps the whole
    // text as the host and gets port 80, while "[::1]:3128" splits after the bracket.
    if (bracket != std::string::npos && colon != std::string::npos && colon < bracket) {
      colon = std::string::npos;
    }
    req.proxy_host = proxy.substr(0, colon);
    if (colon != std::string::npos) req.proxy_port = proxy.substr(colon + 1);
    // Without a port the proxy listens on 80 (not the engine's default).
    if (req.proxy_port.empty() || req.proxy_port == "0") req.proxy_port = "80";
    req.proxy_user = user_name;
    req.proxy_pass = password;
  }
  req.verify_server = true;
  req.ca_file = ca_file;

  if (on_before_post) {
    SoapPostRequest post(req);
    on_before_post(*this, post);
  }
  if (aborted_) throw ESoapHttpError("Conexão foi abortada");

  HttpResponse resp = client_.Perform(req);
  // Answers are read as text from here on, whatever encoding they came in.
  resp.body = XmlToUtf8(resp.body, resp.content_type);
  status_ = resp.status;
  error_code_ = resp.error_code;
  may_have_arrived_ = resp.may_have_arrived;
  content_type_ = resp.content_type;
  // An abort is reported as such even when the transport finished; a transport failure keeps the
  // engine's own text.
  if (aborted_ && resp.transport_ok) throw ESoapHttpError("Conexão foi abortada");
  if (!resp.transport_ok) throw ESoapHttpError(resp.error_text);
  if (resp.status > 299 && resp.status != 500) {
    throw ESoapHttpError("O servidor recusou a requisição: HTTP " + std::to_string(resp.status));
  }
  // Parameters are dropped before comparing, so "text/html; charset=utf-8" counts as text/html.
  const std::string media = MediaType(resp.content_type);
  if (SameText(media, "text/plain") || SameText(media, "text/html")) {
    throw ESoapHttpError("O servidor respondeu " + media + " em vez de XML");
  }
  return std::move(resp.body);
}

void SoapHttpRequest::Abort() {
  aborted_ = true;
  client_.Abort();
}

}  // namespace vorn::platform
