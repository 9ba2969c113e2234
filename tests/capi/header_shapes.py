#!/usr/bin/env python3
"""header_shapes.py HEADER

The C header keeps one shape for like things, so that a caller who has learnt one function can guess the
next one:
- a creator (*_create) returns int and hands its new handle out through a `T**` argument just before
  `prelix10_error** error`;
- a getter (prelix10_<object>_get_<property>, prelix10_<object>_is_<flag>) returns int, answers at once
  (no completion) and fills the argument just before `error`, which is a pointer;
- a setter (prelix10_<object>_set_<property>) returns int, answers at once and ends with `error`;
- an operation that reports through a completion is named with a verb of its own, never get_ or set_.
Exit 1 listing every function that breaks a rule."""
import re
import sys


def functions(text):
    text = re.sub(r'/\*.*?\*/|//[^\n]*', ' ', text, flags=re.S)
    for m in re.finditer(r'PRELIX10_C_API\s+([^;(]*?)\b(prelix10_\w+)\s*\(([^;]*)\)\s*;', text):
        result = ' '.join(m.group(1).split())
        params = [' '.join(p.split()) for p in m.group(3).split(',')] if m.group(3).strip() else []
        yield m.group(2), result, params


def main():
    text = open(sys.argv[1], encoding='utf-8').read()
    faults = []
    count = 0
    for name, result, params in functions(text):
        count += 1
        asynchronous = any(re.search(r'_completion\b', p) for p in params)
        ends_with_error = bool(params) and re.fullmatch(r'prelix10_error\*\* error', params[-1])
        verb = re.search(r'_(get|is|set)_', name)
        if name.endswith('_create'):
            if result != 'int' or not ends_with_error or len(params) < 2 or not params[-2].count('**'):
                faults.append(f'{name}: a creator returns int and gives its handle through T** before error')
        if asynchronous and verb and verb.group(1) in ('get', 'set'):
            faults.append(f'{name}: takes a completion, so it is an operation, yet it is named as a '
                          f'{verb.group(1)}ter')
        if verb and not asynchronous:
            if result != 'int' or not ends_with_error:
                faults.append(f'{name}: a {verb.group(1)}ter returns int and ends with prelix10_error** error')
            elif verb.group(1) in ('get', 'is') and (len(params) < 2 or '*' not in params[-2]):
                faults.append(f'{name}: a getter fills the pointer argument just before error')
    if count < 100:
        faults.append(f'only {count} functions were read from the header: the reader no longer fits it')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
