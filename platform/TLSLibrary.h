#pragma once

// OpenSSL's TLS library, opened when a mailbox is first reached or the phone link first serves or
// dials rather than with the program: a start does neither. Its calls are written as members of
// the table (tls->SSL_new(…)), so that OpenSSL's own macros, which name other functions of the
// library (SSL_set_mode is SSL_ctrl), expand to members too.

#include <openssl/ssl.h>

#include <string>

namespace qor {

// clang-format off
#define QOR_TLS_FUNCTIONS(F) \
    F(SSL_CTX_check_private_key) F(SSL_CTX_ctrl) F(SSL_CTX_free) F(SSL_CTX_new) \
    F(SSL_CTX_set_cert_verify_callback) F(SSL_CTX_set_default_verify_paths) F(SSL_CTX_set_num_tickets) \
    F(SSL_CTX_set_options) F(SSL_CTX_set_verify) F(SSL_CTX_use_PrivateKey) F(SSL_CTX_use_certificate) \
    F(SSL_connect) F(SSL_ctrl) F(SSL_do_handshake) F(SSL_free) F(SSL_get0_param) F(SSL_get0_peer_certificate) \
    F(SSL_get_error) F(SSL_get_peer_cert_chain) F(SSL_new) F(SSL_read) F(SSL_read_ex) F(SSL_set_accept_state) \
    F(SSL_set_bio) F(SSL_set_connect_state) F(SSL_set_fd) F(SSL_set_verify) F(SSL_write) F(SSL_write_ex) \
    F(TLS_client_method) F(TLS_method)
// clang-format on

struct TLSLibrary {
#define QOR_TLS_FUNCTION(name) decltype(&::name) name;
    QOR_TLS_FUNCTIONS(QOR_TLS_FUNCTION)
#undef QOR_TLS_FUNCTION
};

// The library's functions, or null with why it couldn't be opened in failure.
const TLSLibrary* tlsLibrary(std::string& failure);

} // namespace qor
