// A small HTTP and HTTPS server on 127.0.0.1 for the web fetch's tests and benchmark: two listeners on
// free ports, one thread per connection, one request per connection (the fetch's clients always send
// their request or close). The certificate authority and the
// server's certificate (for the names the test asks for) are made when the server starts, so no key
// material lives in the repository. Nothing listens beyond 127.0.0.1.
//
// The route function answers the raw bytes of the response; `stall` keeps the connection open without
// another byte until the server stops (a server that never finishes its answer).
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vg::testing {

// A request as the server read it: method, target, headers in the order sent, body.
struct LoopbackRequest {
  std::string method, target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct LoopbackAnswer {
  std::string bytes;   // the raw response (status line, headers, body)
  bool stall = false;  // after the bytes, send nothing more until the server stops
  const std::string* shared = nullptr;  // instead of `bytes`: a long-lived response sent without a copy
};

// A test certificate authority and one server certificate it signed, as PEM texts.
struct TestCertificates {
  std::string caPem, serverCertPem, serverKeyPem;

  static TestCertificates make(const std::vector<std::string>& dnsNames) {
    auto fail = [](const char* what) { throw std::runtime_error(std::string("test certificate: ") + what); };
    using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
    Key caKey(EVP_EC_gen("P-256"), EVP_PKEY_free), serverKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!caKey || !serverKey) fail("key");
    auto makeCert = [&](EVP_PKEY* key, const char* commonName, long serial) {
      Cert cert(X509_new(), X509_free);
      X509_set_version(cert.get(), 2);
      ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
      X509_set_pubkey(cert.get(), key);
      X509_NAME* name = X509_get_subject_name(cert.get());
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                                 -1, -1, 0);
      return cert;
    };
    auto addExtension = [&](X509* cert, X509* issuer, int nid, const std::string& value) {
      X509V3_CTX ctx;
      X509V3_set_ctx_nodb(&ctx);
      X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
      if (!ext) fail("extension");
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    };
    Cert ca = makeCert(caKey.get(), "Vellumgrid Test CA", 1);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    if (!X509_sign(ca.get(), caKey.get(), EVP_sha256())) fail("sign the authority");

    Cert server = makeCert(serverKey.get(), dnsNames.front().c_str(), 2);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    std::string san;
    for (const std::string& n : dnsNames) san += (san.empty() ? "DNS:" : ",DNS:") + n;
    addExtension(server.get(), ca.get(), NID_subject_alt_name, san);
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    if (!X509_sign(server.get(), caKey.get(), EVP_sha256())) fail("sign the server");

    auto pem = [&](auto write) {
      std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
      if (!write(bio.get())) fail("write");
      char* data = nullptr;
      const long n = BIO_get_mem_data(bio.get(), &data);
      return std::string(data, static_cast<size_t>(n));
    };
    TestCertificates out;
    out.caPem = pem([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); });
    out.serverCertPem = pem([&](BIO* b) { return PEM_write_bio_X509(b, server.get()); });
    out.serverKeyPem = pem([&](BIO* b) {
      return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return out;
  }
};

class LoopbackWebServer {
 public:
  using Route = std::function<LoopbackAnswer(const std::string& target)>;

  LoopbackWebServer(Route route, const std::vector<std::string>& certificateNames)
      : route_(std::move(route)),
        certificates_(TestCertificates::make(certificateNames)),
        tls_(boost::asio::ssl::context::tls_server),
        plainAcceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}),
        tlsAcceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    tls_.use_certificate_chain(boost::asio::buffer(certificates_.serverCertPem));
    tls_.use_private_key(boost::asio::buffer(certificates_.serverKeyPem), boost::asio::ssl::context::pem);
    plainThread_ = std::thread([this] { acceptLoop(plainAcceptor_, false); });
    tlsThread_ = std::thread([this] { acceptLoop(tlsAcceptor_, true); });
  }

  ~LoopbackWebServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
    for (auto* acceptor : {&plainAcceptor_, &tlsAcceptor_}) {
      // Wakes the blocking accept.
      boost::system::error_code ec;
      boost::asio::ip::tcp::socket poke(io_);
      poke.connect(acceptor->local_endpoint(), ec);
    }
    plainThread_.join();
    tlsThread_.join();
    std::vector<std::thread> connections;
    {
      std::lock_guard lock(mutex_);
      connections.swap(connections_);
    }
    for (auto& t : connections) t.join();
  }

  unsigned short httpPort() const { return plainAcceptor_.local_endpoint().port(); }
  unsigned short httpsPort() const { return tlsAcceptor_.local_endpoint().port(); }
  const std::string& caPem() const { return certificates_.caPem; }
  // Requests read in full so far, over both listeners.
  int requests() const { return requests_.load(); }
  // Every request read so far, in the order they were read.
  std::vector<LoopbackRequest> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void acceptLoop(boost::asio::ip::tcp::acceptor& acceptor, bool tls) {
    for (;;) {
      boost::asio::ip::tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor.accept(socket, ec);
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (ec) continue;
      connections_.emplace_back([this, tls, s = std::move(socket)]() mutable { serve(std::move(s), tls); });
    }
  }

  void serve(boost::asio::ip::tcp::socket socket, bool tls) {
    boost::system::error_code ec;
    if (!tls) {
      answer(socket);
      socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
      return;
    }
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket&> stream(socket, tls_);
    stream.handshake(boost::asio::ssl::stream_base::server, ec);
    if (ec) return;
    answer(stream);
    stream.shutdown(ec);
  }

  template <class Stream>
  void answer(Stream& stream) {
    boost::beast::flat_buffer buffer;
    boost::beast::http::request<boost::beast::http::string_body> request;
    boost::system::error_code ec;
    boost::beast::http::read(stream, buffer, request, ec);
    if (ec) return;
    {
      LoopbackRequest copy{std::string(request.method_string()), std::string(request.target()), {}, request.body()};
      for (const auto& field : request) copy.headers.emplace_back(field.name_string(), field.value());
      std::lock_guard lock(mutex_);
      seen_.push_back(std::move(copy));
    }
    ++requests_;
    const LoopbackAnswer reply = route_(std::string(request.target()));
    boost::asio::write(stream, boost::asio::buffer(reply.shared ? *reply.shared : reply.bytes), ec);
    if (reply.stall) {
      std::unique_lock lock(mutex_);
      stopped_.wait(lock, [this] { return stopping_; });
    }
  }

  Route route_;
  TestCertificates certificates_;
  boost::asio::io_context io_;
  boost::asio::ssl::context tls_;
  boost::asio::ip::tcp::acceptor plainAcceptor_, tlsAcceptor_;
  std::thread plainThread_, tlsThread_;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<LoopbackRequest> seen_;
  bool stopping_ = false;
  std::vector<std::thread> connections_;
  std::atomic<int> requests_{0};
};

// A complete response with a body and its length.
inline std::string httpResponse(int status, const std::string& reason, const std::string& body,
                                const std::string& extraHeaders = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

}  // namespace vg::testing
