#!/usr/bin/env python3
"""REFLOW against fmt -w 79 and TABS against expand -t n, over the documents of this machine.

REFLOW: the READMEs, NEWS, markdown and copyright files under /usr/share/doc (gzip'd ones too),
each paragraph joined into one long line (as a modern editor saves it) so that REFLOW has work,
converted under NOCOLOR and REFLOW and read back; fmt -w 79 gets the same text. Counted: words
lost, glued or split (words wider than the screen aside), rows over 79 columns, blank rows made,
continuation rows that lost their paragraph's indentation, and rows that join lines of different
indentation (or a list item to what is not its text).

TABS: the files under /usr/share/doc and /etc that hold tabs, converted under TABS n for each n
asked: every source line that fits the screen once expanded must be expand -t n's line.

Usage: tools/reflow_compare.py [--tolmex build/default/tolmex] [--documents N] [--tab-files N]
                               [--stops 1-79]
"""
import argparse
import difflib
import gzip
import os
import re
import subprocess
import tempfile

LIST_ITEM = re.compile(rb'^(?:[-*+\xf9]|[0-9]{1,3}[.)]) +')


def documents(limit):
    found = []
    for folder, _, files in sorted(os.walk('/usr/share/doc')):
        for name in sorted(files):
            base = name[:-3] if name.endswith('.gz') else name
            if base.startswith(('README', 'NEWS')) or base.endswith('.md') or base == 'copyright':
                found.append(os.path.join(folder, name))
    return found[:limit]


def read(path):
    with open(path, 'rb') as f:
        data = f.read()
    return gzip.decompress(data) if path.endswith('.gz') else data


def joined_paragraphs(text):
    """Each run of non-empty lines of one indentation becomes one line."""
    out = []
    for line in text.replace(b'\r', b'').split(b'\n'):
        stripped = line.strip(b' ')
        indent = len(line) - len(line.lstrip(b' '))
        if (out and stripped and out[-1].strip(b' ') and not LIST_ITEM.match(stripped) and b'\t' not in line
                and indent == len(out[-1]) - len(out[-1].lstrip(b' '))):
            out[-1] += b' ' + stripped
        else:
            out.append(line)
    return b'\n'.join(out) + b'\n'


def convert(tolmex, work, text, statements):
    source, target, config = (os.path.join(work, n) for n in ('in.txt', 'out.bbs', 'c.cfg'))
    with open(source, 'wb') as f:
        f.write(text)
    with open(config, 'w') as f:
        f.write('BEGIN tolmex\nSTART s\n' + statements + 'STOP s\nEND tolmex\n')
    subprocess.run([tolmex, source, target, 's', config], capture_output=True, check=True)
    with open(target, 'rb') as f:
        display = f.read()[2:]
    closing = display.rfind(b'\x19\x20\x4f\r\n\x19\x20\x4f\x16\x03\r\n')
    if closing >= 0:  # a file whose last page is full has none
        display = display[:closing]
    display = display.replace(b'\r\nMore [Y,n]? \x0fR|YN= \x0fUN\x0fQ\r\n\x0c', b'')
    return display.split(b'\r\n')[:-1]  # each row ends with its line end


def indent_of(line):
    return len(line) - len(line.lstrip(b' '))


def column_of(line):
    """Where a line's later rows start: a list item's text (at most 40); an indented two-column
    row's second column (text after two spaces or more, before column 40); else its indentation."""
    item = LIST_ITEM.match(line) if indent_of(line) == 0 else None
    if item:
        return min(item.end(), 40)
    gap = re.search(rb'  +', line[indent_of(line):]) if indent_of(line) > 0 else None
    if gap and indent_of(line) + gap.end() <= 40 and indent_of(line) + gap.end() < len(line):
        return indent_of(line) + gap.end()
    return indent_of(line)


def reflow_counts(lines, rows):
    counts = dict.fromkeys(('words lost, glued or split', 'rows over 79', 'blank rows made',
                            'continuation rows without their indent', 'rows joining other indentations'), 0)
    source_words = [w for line in lines for w in line.split()]
    # A word wider than the room its rows leave (79 columns less their indentation) must be cut.
    too_wide = [len(w) > 79 - max(indent_of(line), column_of(line)) for line in lines for w in line.split()]
    row_words = [w for row in rows for w in row.split()]
    matcher = difflib.SequenceMatcher(a=source_words, b=row_words, autojunk=False)
    for tag, a1, a2, b1, b2 in matcher.get_opcodes():
        if tag != 'equal' and not all(too_wide[a1:a2]):
            counts['words lost, glued or split'] += max(a2 - a1, b2 - b1)
    counts['rows over 79'] = sum(len(r) > 79 for r in rows)
    counts['blank rows made'] = max(0, sum(not r.strip() for r in rows) - sum(not l.strip() for l in lines))
    if row_words != source_words:
        return counts  # rows no longer map to lines word by word (a word wider than the screen was cut)
    # Each row's words back to the source lines they came from.
    owner = [i for i, line in enumerate(lines) for _ in line.split()]
    at = 0
    for row in rows:
        n = len(row.split())
        if n == 0:
            continue
        first, last = owner[at], owner[at + n - 1]
        line = lines[first]
        starts_line = at == 0 or owner[at - 1] != first
        at += n
        column = column_of(line)
        if not starts_line and column > 0 and indent_of(row) == 0:
            counts['continuation rows without their indent'] += 1
        # A line joined in goes on with the paragraph: at its continuation column, which is the
        # row's first line's own indentation when that line went on with it too.
        for joined in range(first + 1, last + 1):
            other = lines[joined]
            if indent_of(other) not in (column, indent_of(line)) or LIST_ITEM.match(other) or other.startswith(b'>'):
                counts['rows joining other indentations'] += 1
                break
    return counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--tolmex', default='build/default/tolmex')
    parser.add_argument('--documents', type=int, default=200)
    parser.add_argument('--tab-files', type=int, default=40)
    parser.add_argument('--stops', default='1-79')
    options = parser.parse_args()
    tolmex = os.path.abspath(options.tolmex)
    with tempfile.TemporaryDirectory() as work:
        totals = {'tolmex REFLOW': {}, 'fmt -w 79': {}}
        docs = documents(options.documents)
        compared = 0
        for path in docs:
            text = joined_paragraphs(read(path))
            if b'\t' in text or re.search(rb'[^\x20-\x7e\n]', text):
                continue  # plain ASCII prose only: columns are bytes, and tabs are TABS's
            compared += 1
            lines = text.split(b'\n')[:-1]
            ours = convert(tolmex, work, text, 'NOCOLOR\nREFLOW\n')
            theirs = subprocess.run(['fmt', '-w', '79'], input=text, capture_output=True).stdout.split(b'\n')[:-1]
            for name, rows in (('tolmex REFLOW', ours), ('fmt -w 79', theirs)):
                for key, value in reflow_counts(lines, rows).items():
                    totals[name][key] = totals[name].get(key, 0) + value
        print(f'REFLOW over {compared} documents (the ASCII ones of {len(docs)}), paragraphs joined into long lines:')
        for name, counts in totals.items():
            print(f'  {name}:', ', '.join(f'{k} {v}' for k, v in counts.items()))

        first, _, last = options.stops.partition('-')
        stops = range(int(first), int(last or first) + 1)
        tab_files = []
        for folder in ('/usr/share/doc', '/etc'):
            for root, _, files in sorted(os.walk(folder)):
                for name in sorted(files):
                    path = os.path.join(root, name)
                    try:
                        data = read(path)
                    except (OSError, gzip.BadGzipFile, EOFError):
                        continue
                    if b'\t' in data and not re.search(rb'[^\t\x20-\x7e\n]', data):
                        tab_files.append((path, data))
        tab_files = tab_files[:options.tab_files]
        compared = differ = 0
        for path, data in tab_files:
            for n in stops:
                rows = convert(tolmex, work, data, f'NOCOLOR\nTABS {n}\nMAXBLANK 0\n')
                expanded = subprocess.run(['expand', '-t', str(n)], input=data, capture_output=True).stdout.split(b'\n')[:-1]
                row = 0
                for line in expanded:
                    if len(line) > 79:
                        break  # a wrapped rest takes the next line without REFLOW: compare up to here
                    compared += 1
                    differ += row >= len(rows) or rows[row] != line
                    row += 1
        print(f'TABS over {len(tab_files)} tab files, stops {options.stops}: {compared} lines that fit, {differ} differ from expand')


if __name__ == '__main__':
    main()
