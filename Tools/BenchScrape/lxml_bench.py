#!/usr/bin/python3
# The reference side of bench-scrape: the same page files parsed with lxml
# (the same libxml2 HTML parser), the same XPath tables evaluated on them and
# the values taken by the reader's own rules, the introduction of a detail
# page included:
#   - an element's text value is the trimmed text of its last direct text
#     child ("" when that is blank); an element without one gives no value;
#   - an attribute gives its trimmed value, a text node its text unchanged;
#   - in inner-HTML mode an element gives its own text followed by each child
#     element written out with its attributes and its own inner HTML;
#   - the "DetailBrief" key is not evaluated: the first block from
#     '<div class="cInfoArea">' to the next '</div>' is cut from the page
#     text and turned into plain text by the reader's replacements.
#
#   lxml_bench.py JOBS.json  ->  {"seconds": {"page name": seconds per page},
#                                "counts": {"page name": {key: values}}}
# JOBS.json: {"pages": [{"name", "file", "expressions", "keys", "innerHtml"}],
# "seconds": time per page}. The counts let the caller check that both sides
# found the same values.
import json
import re
import sys
import time

from lxml import etree

BLANKS = " \t\r\n"
BRIEF_START = '<div class="cInfoArea">'
BRIEF_END = "</div>"
LINE_TAGS = re.compile(r"<p>|<u>")
LINE_ENDS = re.compile(r"</p>|</u>|<br(.?)>")
TAG = re.compile(r"<[^>]*>")
NUMERIC = re.compile(r"&#[0-9]{3,5};")
EDGES = re.compile(r"^\W+|\W+$")


def own_text(node):
    last = node.text
    for child in node:
        if child.tail is not None:
            last = child.tail
    return None if last is None else last.strip(BLANKS)


def inner_html(node):
    out = [own_text(node) or ""]
    for child in node:
        name = child.tag if isinstance(child.tag, str) else "comment"
        attrs = "".join(' %s="%s"' % (k, v.strip(BLANKS)) for k, v in child.attrib.items()) if name != "comment" else ""
        body = inner_html(child) if len(child) else (own_text(child) or "")
        out.append("<%s%s>%s</%s>" % (name, attrs, body, name))
    return "".join(out)


def value(node, inner):
    if isinstance(node, etree._Element):
        return inner_html(node) if inner else own_text(node)
    if getattr(node, "is_attribute", False):
        return str(node).strip(BLANKS)
    return str(node)


def brief(data):
    text = data.decode("utf-8")
    start = text.find(BRIEF_START)
    if start < 0:
        return None
    end = text.find(BRIEF_END, start + 1)
    if end < 0:
        return None
    fragment = LINE_TAGS.sub("  ", text[start:end])
    fragment = LINE_ENDS.sub("\n", fragment)
    fragment = TAG.sub("", fragment)
    fragment = NUMERIC.sub(" ", fragment).replace("&nbsp;", " ").replace("&amp;", "&").replace("&apos;", "'")
    fragment = fragment.replace("&quot;", '"').replace("&gt;", ">").replace("&lt;", "<")
    return EDGES.sub("", fragment).replace("查看原图", "")


def run_once(data, parser, job):
    result = {}
    root = etree.fromstring(data, parser)
    for expression, key in zip(job["expressions"], job["keys"]):
        if key == "DetailBrief":
            text = brief(data)
            if text is not None:
                result[key] = [text]
            continue
        if root is None:
            continue
        values = [v for v in (value(n, job["innerHtml"]) for n in root.xpath(expression)) if v is not None]
        if values:
            result[key] = values
    return result


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        jobs = json.load(f)
    parser = etree.HTMLParser(recover=True, no_network=True, remove_blank_text=False)
    seconds, counts = {}, {}
    for job in jobs["pages"]:
        with open(job["file"], "rb") as f:
            data = f.read()
        result = run_once(data, parser, job)  # warm up
        counts[job["name"]] = {k: len(v) for k, v in result.items()}
        budget = float(jobs.get("seconds", 0.3))
        iterations = 0
        start = time.perf_counter()
        while True:
            run_once(data, parser, job)
            iterations += 1
            elapsed = time.perf_counter() - start
            if elapsed >= budget and iterations >= 5:
                break
        seconds[job["name"]] = elapsed / iterations
    json.dump({"seconds": seconds, "counts": counts}, sys.stdout)


if __name__ == "__main__":
    main()
