// The outside HPKE peer of the sealing tests and benchmarks: one JSON request on standard input,
// one JSON answer on standard output. It builds and reads the sealed-scan layout on its own.
import { Aes256Gcm, CipherSuite, HkdfSha256 } from "@hpke/core";
import { XWing } from "@hpke/hybridkem-x-wing";

const info = new TextEncoder().encode("quorrel-scan-v1");
const suite = new CipherSuite({ kem: new XWing(), kdf: new HkdfSha256(), aead: new Aes256Gcm() });

const fromHex = (hex) => Uint8Array.from(hex.match(/../g) ?? [], (h) => parseInt(h, 16));
const toHex = (bytes) => Buffer.from(bytes).toString("hex");
const u32 = (n) => Uint8Array.of(n >>> 24, (n >>> 16) & 255, (n >>> 8) & 255, n & 255);
const readU32 = (b, at) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;
const join = (...parts) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out;
};

async function publicKey({ seed }) {
  const pair = await suite.kem.generateKeyPairDerand(fromHex(seed));
  return { publicKey: toHex(new Uint8Array(await suite.kem.serializePublicKey(pair.publicKey))) };
}

async function sealScan({ publicKey, header, scan }) {
  const recipientPublicKey = await suite.kem.deserializePublicKey(fromHex(publicKey));
  const sender = await suite.createSenderContext({ recipientPublicKey, info });
  const json = new TextEncoder().encode(header);
  const ciphertext = new Uint8Array(await sender.seal(join(u32(json.length), json, fromHex(scan))));
  const enc = new Uint8Array(sender.enc);
  return { sealed: toHex(join(u32(enc.length), enc, ciphertext)) };
}

async function openScan({ seed, sealed }) {
  const bytes = fromHex(sealed);
  const k = readU32(bytes, 0);
  const recipientKey = await suite.kem.deserializePrivateKey(fromHex(seed));
  const recipient = await suite.createRecipientContext({ recipientKey, enc: bytes.slice(4, 4 + k), info });
  const payload = new Uint8Array(await recipient.open(bytes.slice(4 + k)));
  const h = readU32(payload, 0);
  return { header: new TextDecoder().decode(payload.slice(4, 4 + h)), scan: toHex(payload.slice(4 + h)) };
}

// Microseconds per X-Wing encapsulation and decapsulation, measured after a warm-up.
async function bench({ iterations }) {
  const pair = await suite.kem.generateKeyPair();
  const time = async (call) => {
    for (let i = 0; i < 20; i++) await call();
    const start = process.hrtime.bigint();
    for (let i = 0; i < iterations; i++) await call();
    return Number(process.hrtime.bigint() - start) / 1000 / iterations;
  };
  const { enc } = await suite.kem.encap({ recipientPublicKey: pair.publicKey });
  const encapMicros = await time(() => suite.kem.encap({ recipientPublicKey: pair.publicKey }));
  const decapMicros = await time(() => suite.kem.decap({ enc, recipientKey: pair.privateKey }));
  return { encapMicros, decapMicros };
}

const operations = { publicKey, sealScan, openScan, bench };
const chunks = [];
for await (const chunk of process.stdin) chunks.push(chunk);
const request = JSON.parse(Buffer.concat(chunks).toString("utf8"));
try {
  process.stdout.write(JSON.stringify(await operations[request.op](request)));
} catch (error) {
  process.stdout.write(JSON.stringify({ error: String(error?.message ?? error) }));
}
