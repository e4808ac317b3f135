#!/usr/bin/env python3
"""Draws the final screen of a headless transcript as an SVG picture of the terminal.

The transcript (standard input) is what the program writes without a terminal: the rows that
left the screen, then the final screen down to its last row that is not blank, in UTF-8 (the
code page 437 glyphs) with trailing blanks removed. A run whose rows all stayed on the screen
gives the whole final screen; a longer transcript is refused, since where its final screen
begins cannot be told from the text alone.

The picture is the text-mode screen as the shell draws it: light grey on black, every glyph
placed in its own cell of a monospace grid (so a font whose advance differs from the cell
cannot shift a column), with the blinking underline cursor after the last row's text, where
the prompt leaves it.

Usage: screen_svg.py [--columns 80] [--rows 25] < transcript > screen.svg
"""

import argparse
import sys
from xml.sax.saxutils import escape

CELL_WIDTH = 10  # pixels; the text mode's cells are twice as high as wide
CELL_HEIGHT = 20
FONT_SIZE = 16
MARGIN = 12
FOREGROUND = "#aaaaaa"  # the light grey of the text attribute 07h
BACKGROUND = "#000000"
FONTS = "'DejaVu Sans Mono', 'Liberation Mono', Consolas, Menlo, monospace"


def screen_rows(transcript, columns, rows):
    lines = transcript.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if len(lines) > rows:
        raise ValueError(
            f"the transcript has {len(lines)} rows: some left the {rows}-row screen, so its "
            "final screen cannot be told apart; use a shorter session"
        )
    for number, line in enumerate(lines, 1):
        if len(line) > columns:
            raise ValueError(f"row {number} is {len(line)} cells wide, more than {columns}")
    return lines


def row_elements(text, row):
    """Each glyph of a row that is not a blank as a text element of its own, at its cell.

    (A list of x positions on one element would do in a browser, but not every renderer
    takes one.)"""
    # The baseline sits a quarter of the cell above its bottom, room for descenders.
    y = MARGIN + (row + 1) * CELL_HEIGHT - CELL_HEIGHT // 4
    return [
        f'<text x="{MARGIN + column * CELL_WIDTH}" y="{y}">{escape(glyph)}</text>'
        for column, glyph in enumerate(text)
        if glyph != " "
    ]


def svg(lines, columns, rows):
    width = 2 * MARGIN + columns * CELL_WIDTH
    height = 2 * MARGIN + rows * CELL_HEIGHT
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}" role="img">',
        "<title>The ondrel screen after a short session</title>",
        f'<rect width="{width}" height="{height}" rx="6" fill="{BACKGROUND}"/>',
        f'<g font-family="{FONTS}" font-size="{FONT_SIZE}" fill="{FOREGROUND}">',
    ]
    for row, text in enumerate(lines):
        parts.extend(row_elements(text, row))
    parts.append("</g>")
    if lines:
        # The cursor: the text mode's underline in the last two scan lines of its cell.
        column = min(len(lines[-1]), columns - 1)
        x = MARGIN + column * CELL_WIDTH
        y = MARGIN + len(lines) * CELL_HEIGHT - 3
        parts.append(
            f'<rect x="{x}" y="{y}" width="{CELL_WIDTH}" height="2" fill="{FOREGROUND}">'
            '<animate attributeName="opacity" values="1;0" dur="0.5s" calcMode="discrete" '
            'repeatCount="indefinite"/></rect>'
        )
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--columns", type=int, default=80)
    parser.add_argument("--rows", type=int, default=25)
    options = parser.parse_args()
    transcript = sys.stdin.buffer.read().decode("utf-8")
    try:
        lines = screen_rows(transcript, options.columns, options.rows)
    except ValueError as error:
        sys.exit(f"screen_svg.py: {error}")
    sys.stdout.write(svg(lines, options.columns, options.rows))


if __name__ == "__main__":
    main()
