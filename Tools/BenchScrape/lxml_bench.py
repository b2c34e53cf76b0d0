#!/usr/bin/python3
# The reference side of bench-scrape: the same page files parsed with lxml
# (the same libxml2 HTML parser) and the same XPath tables evaluated on them.
# Values are taken the cheapest way lxml offers (an element's .text, an
# attribute or text result as it comes), so the comparison leans towards lxml.
#
#   lxml_bench.py JOBS.json  ->  {"page name": seconds per parse-and-evaluate, ...}
# JOBS.json: {"pages": [{"name", "file", "expressions"}], "seconds": time per
# page, "rounds": the best of how many rounds}.
import json
import sys
import time

from lxml import etree


def run_once(data, parser, expressions):
    root = etree.fromstring(data, parser)
    values = 0
    if root is None:
        return values
    for expression in expressions:
        for node in root.xpath(expression):
            value = node.text if isinstance(node, etree._Element) else node
            if value is not None:
                values += 1
    return values


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        jobs = json.load(f)
    parser = etree.HTMLParser(recover=True, no_network=True, remove_blank_text=False)
    results = {}
    for job in jobs["pages"]:
        with open(job["file"], "rb") as f:
            data = f.read()
        run_once(data, parser, job["expressions"])  # warm up
        # The best of a few rounds: a busy machine slows some rounds down, and
        # the other side is measured the same way.
        rounds = int(jobs.get("rounds", 3))
        budget = float(jobs.get("seconds", 0.5)) / rounds
        best = None
        for _ in range(rounds):
            iterations = 0
            start = time.perf_counter()
            while True:
                run_once(data, parser, job["expressions"])
                iterations += 1
                elapsed = time.perf_counter() - start
                if elapsed >= budget and iterations >= 5:
                    break
            mean = elapsed / iterations
            best = mean if best is None else min(best, mean)
        results[job["name"]] = best
    json.dump(results, sys.stdout)


if __name__ == "__main__":
    main()
