#!/usr/bin/env python3
"""Groups a library's sources for a unity build (cmake/build_cost.cmake: taliro_unity_build).

Merged into one compilation unit, sources see each other's declarations: two file-local helpers
of one name clash, and worse, a call can quietly pick the other source's overload. So two
sources share a group only if no name they see is declared in two different places. What a
source sees: the names it declares at file scope (declarations start in the first column in
this code base) and those of every project header it includes, directly or through another
header. A name declared in a header is one place however many sources include it; a name a
source declares counts as declared there too, even where a header declares it as well (a
definition of the header's function cannot be told from a local helper of the same name).

A file-scope using-directive reaches every source merged after it, so a source with one comes
last in its group, and a group holds at most one.

Writes a CMake file that sets taliro_unity_order (the sources in the order to merge them) and
taliro_unity_group_<source> (the group of each .cpp source), and taliro_unity_inputs (every file
read, so that a change to one of them groups again).
"""

import argparse
import os
import re
import sys

BATCH_SIZE = 8

INCLUDE = re.compile(r'^#include "([^"]+)"')
SKIP = re.compile(r'^(namespace|template|extern "C")[ <{]')
TYPE = re.compile(r'^(?:struct|class|enum class|enum|union) +([A-Za-z_]\w*)')
ALIAS = re.compile(r'^using +([A-Za-z_]\w*) *=')
USING_DECLARATION = re.compile(r'^using +[\w:]*::([A-Za-z_]\w*) *;')
# A function (members are defined qualified, Class::name, and are left out), or a variable
# initialised with parentheses.
FUNCTION = re.compile(r'^[^=(]*[^\w:]([A-Za-z_]\w*) *\(')
VARIABLE = re.compile(r'^[^=(;]*[^\w:]([A-Za-z_]\w*) *(?:\[[^]]*\])? *[={;]')
MACRO = re.compile(r'^[A-Z0-9_]+$')


class Scanner:
    def __init__(self, include_dirs):
        self.include_dirs = include_dirs
        self.files = {}

    def scan(self, path):
        """(names declared at file scope, project headers included, has a using-directive)."""
        if path in self.files:
            return self.files[path]
        names, includes, directive = set(), [], False
        with open(path, encoding='utf-8', errors='replace') as source:
            for line in source:
                if not line[:1].isalpha() and not line.startswith('#include "'):
                    continue
                match = INCLUDE.match(line)
                if match:
                    for candidate in [os.path.join(os.path.dirname(path), match.group(1))] + [
                            os.path.join(d, match.group(1)) for d in self.include_dirs]:
                        if os.path.isfile(candidate):
                            includes.append(os.path.realpath(candidate))
                            break
                    continue
                if line.startswith('using namespace '):
                    directive = True
                    continue
                if SKIP.match(line):
                    continue
                if TYPE.match(line) and line.rstrip().endswith(';') and '{' not in line:
                    continue  # a forward declaration names an entity declared elsewhere
                for pattern in (TYPE, ALIAS, USING_DECLARATION, FUNCTION, VARIABLE):
                    match = pattern.match(line)
                    if match:
                        if not MACRO.match(match.group(1)):
                            names.add(match.group(1))
                        break
        self.files[path] = (names, includes, directive)
        return self.files[path]

    def visible(self, path):
        """{name: set of files declaring it} for what `path` sees, and its directive flag."""
        names, includes, directive = self.scan(path)
        seen, pending, visible = {path}, list(includes), {}
        while pending:
            header = pending.pop()
            if header in seen:
                continue
            seen.add(header)
            header_names, header_includes, _ = self.scan(header)
            for name in header_names:
                visible.setdefault(name, set()).add(header)
            pending.extend(header_includes)
        # A name the source declares is its own, even where a header declares it too: a definition
        # of the header's function cannot be told from a local helper of the same name.
        for name in names:
            visible.setdefault(name, set()).add(path)
        return visible, directive


def group_sources(sources, source_dir, scanner):
    groups = []  # each: {'sources': [...], 'names': {name: origins}, 'directive': bool}
    assignment = {}
    for source in sources:
        if not source.endswith('.cpp'):
            continue
        path = os.path.realpath(source if os.path.isabs(source) else os.path.join(source_dir, source))
        visible, directive = scanner.visible(path)
        chosen = None
        for group in groups:
            if len(group['sources']) >= BATCH_SIZE or (directive and group['directive']):
                continue
            if any(name in group['names'] and group['names'][name] != origins
                   for name, origins in visible.items()):
                continue
            chosen = group
            break
        if chosen is None:
            chosen = {'sources': [], 'names': {}, 'directive': False, 'index': len(groups) + 1}
            groups.append(chosen)
        chosen['sources'].append(source)
        chosen['names'].update(visible)
        chosen['directive'] |= directive
        assignment[source] = (chosen['index'], directive)
    return assignment


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--target', required=True)
    parser.add_argument('--source-dir', required=True)
    parser.add_argument('--include-dir', action='append', required=True)
    parser.add_argument('--sources', required=True)
    parser.add_argument('--output', required=True)
    args = parser.parse_args()
    with open(args.sources, encoding='utf-8') as listing:
        sources = [line.rstrip('\n') for line in listing if line.strip()]
    scanner = Scanner(args.include_dir)
    assignment = group_sources(sources, args.source_dir, scanner)
    first = [s for s in sources if not assignment.get(s, (0, False))[1]]
    last = [s for s in sources if assignment.get(s, (0, False))[1]]

    def quoted(text):
        return '"' + text.replace('\\', '/').replace('"', '\\"') + '"'

    lines = ['# Generated by cmake/unity_groups.py; do not edit.',
             'set(taliro_unity_order ' + ' '.join(quoted(s) for s in first + last) + ')']
    for source, (group, _) in assignment.items():
        lines.append('set(%s %s)' % (quoted('taliro_unity_group_' + source), quoted('%s_%d' % (args.target, group))))
    lines.append('set(taliro_unity_inputs ' + ' '.join(quoted(p) for p in sorted(scanner.files)) + ')')
    with open(args.output, 'w', encoding='utf-8') as output:
        output.write('\n'.join(lines) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
