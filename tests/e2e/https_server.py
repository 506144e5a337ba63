# SPDX-License-Identifier: GPL-3.0-or-later
"""A local HTTPS server for tests: a self-signed certificate for 127.0.0.1 made with openssl in
a given folder, and fixed answers by path (status, body), or a truncated answer that promises
more bytes than it sends. The client trusts the certificate through the file cert_path names
(CURL_CA_BUNDLE for the program)."""

import http.server
import os
import socketserver
import ssl
import subprocess
import threading


def make_certificate(folder):
    cert = os.path.join(folder, "server-cert.pem")
    key = os.path.join(folder, "server-key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


class HttpsServer:
    def __init__(self, folder):
        self.cert_path, key_path = make_certificate(folder)
        self.answers = {}  # path -> (status, body bytes) or ("truncated", body bytes)
        self.requests = []
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                owner.requests.append(self.path)
                status, body = owner.answers.get(self.path, (404, b"not found\n"))
                if status == "truncated":
                    self.send_response(200)
                    self.send_header("Content-Length", str(len(body) * 4))
                    self.end_headers()
                    self.wfile.write(body)
                    self.wfile.flush()
                    self.close_connection = True
                    return
                self.send_response(status)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # a client that refuses the certificate ends the handshake: expected

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.cert_path, key_path)
        self.httpd = Server(("127.0.0.1", 0), Handler)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.running = True

    def url(self, path):
        return "https://127.0.0.1:%d%s" % (self.httpd.server_address[1], path)

    def answer(self, path, body, status=200):
        self.answers[path] = (status, body.encode("utf-8"))

    def stop(self):
        if self.running:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.running = False
