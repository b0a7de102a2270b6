#!/usr/bin/env python3
"""Two PDF previews of one listing side by side: the words and where they stand
(`pdftotext -bbox`), and the pages as pictures at 96 dots per inch (`pdftoppm -gray`).

    bench/preview_pdf_compare.py BEFORE.pdf AFTER.pdf [PAGES]

Prints the number of words, how many differ in text, the largest distance of a word's corners
between the two, and for the first PAGES pages (default 3) the share of pixels whose grey
differs by more than a quarter of the scale and the mean difference. Two renderers of one
font never agree pixel for pixel: anti-aliasing and hinting move edges by a pixel."""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

WORD = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>')


def words(pdf):
    xml = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True,
                         check=True).stdout
    pages = xml.split("<page ")[1:]
    return [(n, m.group(5), tuple(float(m.group(i)) for i in range(1, 5)))
            for n, page in enumerate(pages) for m in WORD.finditer(page)]


def pgm(path):
    data = Path(path).read_bytes()
    fields = data.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    return width, height, fields[4][-width * height:]


def page_image(pdf, page, directory):
    stem = f"{directory}/{Path(pdf).stem}-{page}"
    subprocess.run(["pdftoppm", "-r", "96", "-gray", "-f", str(page), "-l", str(page),
                    "-singlefile", pdf, stem], check=True)
    return pgm(stem + ".pgm")


def main():
    before, after = sys.argv[1], sys.argv[2]
    pages = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    a, b = words(before), words(after)
    print(f"words: {len(a)} before, {len(b)} after")
    text_differs = sum(1 for x, y in zip(a, b) if x[:2] != y[:2]) + abs(len(a) - len(b))
    print(f"words that differ in text or page: {text_differs}")
    moved = max((max(abs(p - q) for p, q in zip(x[2], y[2])) for x, y in zip(a, b)), default=0)
    left_top = max((max(abs(x[2][0] - y[2][0]), abs(x[2][1] - y[2][1])) for x, y in zip(a, b)),
                   default=0)
    print(f"largest move of a word's top-left corner: {left_top:.4f} pt; of any corner: {moved:.4f} pt")
    with tempfile.TemporaryDirectory() as directory:
        for page in range(1, pages + 1):
            wa, ha, pa = page_image(before, page, directory)
            wb, hb, pb = page_image(after, page, directory)
            if (wa, ha) != (wb, hb):
                print(f"page {page}: sizes differ ({wa}x{ha} against {wb}x{hb})")
                continue
            diffs = [abs(p - q) for p, q in zip(pa, pb)]
            far = sum(1 for d in diffs if d > 64)
            ink = sum(1 for p in pa if p < 128)
            print(f"page {page} at 96 dpi ({wa}x{ha}): {far} pixels of {len(diffs)} differ by more "
                  f"than 64 of 255 ({100.0 * far / len(diffs):.3f}%; {100.0 * far / max(ink, 1):.1f}% "
                  f"of the {ink} inked pixels before), mean difference {sum(diffs) / len(diffs):.3f}")


if __name__ == "__main__":
    main()
