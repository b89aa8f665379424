# Prints, one a line, the file each picture of an HTML page names, taken as
# a browser takes a link: the "src" of each <img> joined to the page's own
# file URL, then turned back into a path. A "data:" picture prints "data".
# Usage: resolve_img_src.py PAGE
import pathlib
import sys
from html.parser import HTMLParser
from urllib.parse import urljoin, urlparse
from urllib.request import url2pathname


class Images(HTMLParser):
    def __init__(self):
        super().__init__()
        self.sources = []

    def handle_starttag(self, tag, attrs):
        if tag == "img":
            self.sources.append(dict(attrs).get("src", ""))


page = pathlib.Path(sys.argv[1]).absolute()
data = page.read_bytes()
text = data.decode("utf-16") if data.startswith(b"\xff\xfe") else data.decode("utf-8", "replace")
parser = Images()
parser.feed(text)
base = page.as_uri()
for source in parser.sources:
    url = urlparse(urljoin(base, source))
    print("data" if url.scheme == "data" else url2pathname(url.path))
