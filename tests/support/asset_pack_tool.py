#!/usr/bin/env python3
"""Writes and reads image asset packs independently of the C++ code, so tests
can check the reader and the packer against a second implementation.

  asset_pack_tool.py write OUT LAYOUT   LAYOUT is a JSON file (below)
  asset_pack_tool.py write-all LIST   LIST is a JSON file [[OUT, LAYOUT object], ...]
  asset_pack_tool.py dump PACK        prints the index as JSON, each entry with
                                      offset, length and the record's SHA-256

LAYOUT: {
  "magic": "OPASSET2",                   header magic (8 characters, Latin-1)
  "records": [{"key": "assets/images/a b.png",
               "text": "..." | "hex": "..." | "file": "path",
               "verbatim": false,        store the key as given, not encoded
               "entry": [..]}],          index value to store instead of [offset, length]
  "extra": {"key": value},               more index members, stored as given
  "index_length": n,                     header length field instead of the real one
  "raw_index": "...",                    index text instead of the generated JSON
  "truncate": n                          keep only the first n bytes of the pack
}
"""
import hashlib
import json
import struct
import sys
import urllib.parse


def encode_key(key):
    # encodeURIComponent per path segment: quote() keeps letters, digits and
    # "_.-~"; the URI-component marks ! * ' ( ) are kept as well.
    return "/".join(urllib.parse.quote(seg, safe="!*'()") for seg in key.split("/"))


def record_bytes(rec):
    if "text" in rec:
        return rec["text"].encode("utf-8")
    if "hex" in rec:
        return bytes.fromhex(rec["hex"])
    with open(rec["file"], "rb") as f:
        return f.read()


def write(out, layout):
    index = {}
    data = b""
    for rec in layout.get("records", []):
        body = record_bytes(rec)
        key = rec["key"] if rec.get("verbatim") else encode_key(rec["key"])
        index[key] = rec.get("entry", [len(data), len(body)])
        data += body
    index.update(layout.get("extra", {}))
    text = layout["raw_index"] if "raw_index" in layout else json.dumps(index, ensure_ascii=False)
    index_bytes = text.encode("utf-8")
    length = layout.get("index_length", len(index_bytes))
    pack = layout.get("magic", "OPASSET2").encode("latin-1") + struct.pack(">I", length) + index_bytes + data
    if "truncate" in layout:
        pack = pack[: layout["truncate"]]
    with open(out, "wb") as f:
        f.write(pack)


def dump(path):
    with open(path, "rb") as f:
        pack = f.read()
    magic = pack[:8].decode("latin-1")
    (length,) = struct.unpack(">I", pack[8:12])
    index = json.loads(pack[12 : 12 + length].decode("utf-8"))
    base = 12 + length
    entries = {}
    for key, (offset, size) in index.items():
        body = pack[base + offset : base + offset + size]
        assert len(body) == size, key
        entries[key] = {"offset": offset, "length": size, "sha256": hashlib.sha256(body).hexdigest()}
    json.dump({"magic": magic, "size": len(pack), "entries": entries}, sys.stdout, sort_keys=True)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "write":
        with open(sys.argv[3], encoding="utf-8") as f:
            write(sys.argv[2], json.load(f))
    elif len(sys.argv) == 3 and sys.argv[1] == "write-all":
        with open(sys.argv[2], encoding="utf-8") as f:
            for out, layout in json.load(f):
                write(out, layout)
    elif len(sys.argv) == 3 and sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
