# SPDX-License-Identifier: GPL-3.0-or-later
"""A site behind HTTP basic authentication: the log-in dialog asks for the user name and
password on its built-in page; OK with the password still empty does nothing; the right pair
typed on the keyboard and Enter load the protected page. With [Files]
AuthenticationMessageFile the administrator's page asks instead, showing the server's host and
realm; Esc cancels and the page shows the server's refusal. What was typed reaches no log."""

import base64
import urllib.parse

from zel_e2e import check, run, wait_until

GOOD = "Basic " + base64.b64encode(b"alice:s3cret99").decode()

# The administrator's page reports what its host and realm elements show once the dialog has
# filled them, and takes its title only once its first field has the focus.
SIGN_IN_PAGE = """<html><head><title>Loading</title></head><body>
<p>Sign in to <span id="ServerHost"></span> (<span id="ServerRealm"></span>)</p>
<input id="UserName"> <input id="UserPass" type="password">
<button id="ButtonOK">Sign in</button><button id="ButtonCancel">Cancel</button>
<script>
document.getElementById('UserName').focus();
document.title = 'Sign in';
(function poll() {
    var host = document.getElementById('ServerHost').textContent;
    var realm = document.getElementById('ServerRealm').textContent;
    if (host && realm) {
        new Image().src = '%s/seen?host=' + encodeURIComponent(host)
            + '&realm=' + encodeURIComponent(realm);
        return;
    }
    setTimeout(poll, 100);
})();
</script></body></html>"""


def protected(request):
    if request.headers.get("Authorization") == GOOD:
        return 200, {}, "<html><head><title>Secret</title></head><body>inside</body></html>"
    return (401, {"WWW-Authenticate": 'Basic realm="Staff Area"'},
            "<html><head><title>Refused</title></head><body>"
            "<img src='/refused.png'>no entry</body></html>")


def window(h, title):
    return next((w for w in h.windows() if w.name.startswith(title)), None)


def sent_credentials(h):
    return [a for a in h.server.header_of("/secret.html", "Authorization") if a is not None]


def seen(h):
    for path, _ in list(h.server.requests):
        if path.startswith("/seen?"):
            return urllib.parse.parse_qs(path.split("?", 1)[1])
    return None


def body(h):
    h.server.route("/secret.html", protected)
    secret = h.server.url("/secret.html")

    # The built-in page: OK needs both fields; the right pair loads the page.
    h.start("HomePage=%s\n" % secret)
    h.focus_on("Windows Security")
    h.x11.type("alice")
    h.x11.key("Return")  # the password is still empty: the dialog stays
    h.x11.key("Tab")
    h.x11.type("s3cret99")
    h.x11.key("Return")
    wait_until(lambda: window(h, "Secret"), 30, "the protected page")
    # The dialog's window goes a moment after the page it let through may already show.
    wait_until(lambda: window(h, "Windows Security") is None, 10, "the log-in dialog to close")
    check(sent_credentials(h) == [GOOD], "credentials sent: %r" % sent_credentials(h))
    check("s3cret99" not in h.said() and "alice" not in h.said(), "what was typed reached stderr")
    h.stop()

    # The administrator's page, with the server's host and realm; Esc refuses.
    h.server.requests.clear()
    h.server.headers.clear()
    sign_in = h.write("signin.html", SIGN_IN_PAGE % h.server.base)
    h.start("HomePage=%s\n[Files]\nAuthenticationMessageFile=%s\n" % (secret, sign_in))
    h.focus_on("Sign in")
    shown = wait_until(lambda: seen(h), 20, "the host and realm on the page")
    check(shown == {"host": ["127.0.0.1"], "realm": ["Staff Area"]}, "page showed %r" % shown)
    h.x11.key("Escape")
    wait_until(lambda: h.server.requested("/refused.png"), 20, "the server's refusal")
    wait_until(lambda: window(h, "Refused"), 20, "the refusal's caption")
    wait_until(lambda: window(h, "Sign in") is None, 10, "the log-in dialog to close")
    check(sent_credentials(h) == [], "credentials sent: %r" % sent_credentials(h))
    h.stop()


run("authentication", body)
