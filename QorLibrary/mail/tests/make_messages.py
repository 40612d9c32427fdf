#!/usr/bin/env python3
"""Writes the e-mail fixtures of the mail tests into a folder, made with Python's email package."""

import base64
import os
import sys
from email import policy
from email.message import EmailMessage
from email.mime.application import MIMEApplication
from email.mime.image import MIMEImage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText


def pdf_bytes(label):
    body = b"BT /F1 12 Tf 72 720 Td (" + label.encode() + b") Tj ET"
    return (b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
            b"2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
            b"3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>endobj\n"
            b"4 0 obj<</Length " + str(len(body)).encode() + b">>stream\n" + body +
            b"\nendstream endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n")


def png_bytes(size, seed=1):
    head = b"\x89PNG\r\n\x1a\n"
    filler = bytes((seed * 31 + i * 7) % 256 for i in range(size - len(head)))
    return head + filler


def write(folder, name, message, linesep="\n"):
    data = message.as_bytes(policy=message.policy.clone(linesep=linesep)) if isinstance(message, EmailMessage) \
        else message.as_bytes(policy=policy.compat32.clone(linesep=linesep))
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def write_raw(folder, name, data):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def newsletter_with_logo_and_invoice():
    msg = EmailMessage()
    msg["From"] = "Zoë Müller <billing@stadtwerke-köln.de>"
    msg["To"] = "Anna <anna@example.org>, =?utf-8?q?J=C3=BCrgen?= <j@example.org>"
    msg["Subject"] = "Ihre Rechnung für März – Kundennummer 4711, bitte bis zum Monatsende begleichen"
    msg["Date"] = "Tue, 04 Mar 2025 09:15:00 +0100"
    msg["Message-ID"] = "<a1@stadtwerke.example>"
    msg.set_content("Guten Tag,\nanbei Ihre Rechnung über 84,20 EUR.\n")
    msg.add_alternative('<html><body><img src="cid:logo@sw"><p>Guten Tag,</p>'
                        '<p>anbei Ihre Rechnung &uuml;ber 84,20&nbsp;EUR.</p></body></html>', subtype="html")
    html = msg.get_payload()[1]
    html.add_related(png_bytes(60_000), "image", "png", cid="<logo@sw>", filename="logo.png")
    msg.add_attachment(pdf_bytes("Rechnung"), maintype="application", subtype="pdf",
                       filename="Rechnung März.pdf")
    return msg


def forwarded(with_name):
    inner = EmailMessage()
    inner["From"] = "shop@example.com"
    inner["Subject"] = "Inner subject"
    inner["Date"] = "Mon, 3 Feb 2025 10:00:00 +0000"
    inner.set_content("<p>Order confirmation</p>", subtype="html")
    inner.add_attachment(pdf_bytes("Receipt"), maintype="application", subtype="pdf", filename="receipt.pdf")
    outer = EmailMessage()
    outer["From"] = "me@example.org"
    outer["Subject"] = "Fwd: your order"
    outer.set_content("See the forwarded message.\n")
    if with_name:
        outer.add_attachment(inner, filename="forwarded.eml")
    else:
        outer.add_attachment(inner)
    return outer


def quoted_printable():
    msg = EmailMessage()
    msg["From"] = "bank@example.com"
    msg["Subject"] = "Statement"
    line = "Ihr Kontoauszug für Februar steht bereit – Saldo 1.234,56 € " * 3
    msg.set_content(line + "\nZweite Zeile\n", cte="quoted-printable")
    return msg, line + "\nZweite Zeile\n"


def base64_without_last_fill():
    data = pdf_bytes("fill")
    while len(data) % 3 != 1:  # two "=" of fill
        data += b" "
    msg = EmailMessage()
    msg["From"] = "a@example.com"
    msg.set_content("see attached")
    msg.add_attachment(data, maintype="application", subtype="pdf", filename="fill.pdf")
    raw = msg.as_bytes(policy=policy.default)
    encoded = base64.encodebytes(data)
    assert encoded in raw and encoded.endswith(b"==\n")
    return raw.replace(encoded, encoded[:-2] + b"\n"), data


def raw_subjects():
    utf8 = ("From: a@example.com\nSubject: Überweisung erhalten – 12 €\n"
            "Content-Type: text/plain; charset=utf-8\n\nx\n").encode("utf-8")
    latin1 = "From: a@example.com\nSubject: Überweisung für Jürgen\n\nx\n".encode("latin-1")
    return utf8, latin1


def rfc2231_out_of_order():
    return ("From: a@example.com\nMIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"b1\"\n\n"
            "--b1\nContent-Type: text/plain\n\nbody\n"
            "--b1\nContent-Type: application/octet-stream; name=\"fallback.pdf\"\n"
            "Content-Disposition: attachment; filename=\"plain.pdf\";\n"
            " filename*1*=%C3%A4rz%202025.pdf; filename*0*=utf-8'de'Rechnung%20M\n"
            "Content-Transfer-Encoding: base64\n\n" + base64.b64encode(pdf_bytes("x")).decode() +
            "\n--b1--\n").encode()


def encoded_words_subject():
    from email.header import Header
    text = "Grüße aus Köln – Ihre Abrechnung für das erste Quartal liegt bereit"
    header = Header(text, "utf-8", maxlinelen=40).encode()
    assert header.count("=?utf-8?") > 1
    return ("From: a@example.com\nSubject: " + header + "\n\nx\n").encode(), text


def long_html(size):
    prefix, suffix = b"<html><body><p>", b"</p></body></html>"
    return prefix + b"a" * (size - len(prefix) - len(suffix)) + suffix


def html_at(size):
    """An HTML part of exactly `size` bytes, then a small one."""
    msg = MIMEMultipart("mixed")
    msg["From"] = "a@example.com"
    msg.attach(MIMEText(long_html(size).decode(), "html", "utf-8"))
    msg.attach(MIMEText("<p>small</p>", "html", "utf-8"))
    for part in msg.get_payload():
        del part["Content-Transfer-Encoding"]
        part["Content-Transfer-Encoding"] = "base64"
    return msg


def pictures(sizes, inline):
    msg = MIMEMultipart("related")
    msg["From"] = "photos@example.com"
    msg.attach(MIMEText("<p>pictures</p>", "html", "utf-8"))
    for i, size in enumerate(sizes):
        image = MIMEImage(png_bytes(size, i), "png")
        if inline:
            image["Content-ID"] = "<p%d@x>" % i
        else:
            image.add_header("Content-Disposition", "attachment", filename="photo%d.png" % i)
        msg.attach(image)
    return msg


def logo_shown_again(times):
    """A logo shown `times` times, then a photo shown once."""
    msg = MIMEMultipart("related")
    msg["From"] = "news@shop.example"
    msg.attach(MIMEText('<img src="cid:logo@shop">' * times + '<p>Sale</p><img src="cid:photo@shop">', "html",
                        "utf-8"))
    for cid, size, seed in (("logo@shop", 100_000, 1), ("photo@shop", 60_000, 2)):
        image = MIMEImage(png_bytes(size, seed), "png")
        image["Content-ID"] = "<%s>" % cid
        msg.attach(image)
    return msg


def nested(depth):
    """A text part inside `depth` nested multipart entities."""
    leaf = MIMEText("deep text", "plain", "utf-8")
    for level in range(depth):
        outer = MIMEMultipart("mixed", boundary="level%d" % level)
        outer.attach(leaf)
        leaf = outer
    leaf["From"] = "deep@example.com"
    return leaf


def main(folder):
    os.makedirs(folder, exist_ok=True)
    msg = newsletter_with_logo_and_invoice()
    write(folder, "invoice-lf.eml", msg, "\n")
    write(folder, "invoice-crlf.eml", msg, "\r\n")
    write(folder, "forwarded.eml", forwarded(False))
    write(folder, "forwarded-named.eml", forwarded(True))
    qp, qp_text = quoted_printable()
    write(folder, "quoted-printable.eml", qp)
    write_raw(folder, "quoted-printable.txt", qp_text.encode("utf-8"))
    raw, data = base64_without_last_fill()
    write_raw(folder, "base64-fill.eml", raw)
    write_raw(folder, "base64-fill.pdf", data)
    utf8, latin1 = raw_subjects()
    write_raw(folder, "subject-utf8.eml", utf8)
    write_raw(folder, "subject-latin1.eml", latin1)
    write_raw(folder, "rfc2231.eml", rfc2231_out_of_order())
    words, words_text = encoded_words_subject()
    write_raw(folder, "subject-words.eml", words)
    write_raw(folder, "subject-words.txt", words_text.encode("utf-8"))
    limit = 2_097_152
    write(folder, "html-at-limit.eml", html_at(limit))
    write(folder, "html-over-limit.eml", html_at(limit + 1))
    write(folder, "picture-at-limit.eml", pictures([51_200], False))
    write(folder, "picture-under-limit.eml", pictures([51_199], False))
    write(folder, "inline-at-limit.eml", pictures([5_242_880], True))
    write(folder, "inline-over-limit.eml", pictures([5_242_881], True))
    write(folder, "inline-21.eml", pictures([100] * 21, True))
    write(folder, "logo-shown-again.eml", logo_shown_again(2000))
    write(folder, "depth-15.eml", nested(15))
    write(folder, "depth-16.eml", nested(16))


if __name__ == "__main__":
    main(sys.argv[1])
