#!/usr/bin/env python3
"""Writes the default project file that ships beside the program, from the stored
forms: the values the main window's and the bar-preferences window's controls have
when they are made, under the keys the program's project files use.

    mkproject.py MAIN_FORM BARS_FORM OUT_FILE
"""
import re
import sys

COLOURS = {'clBlack': 0, 'clMaroon': 0x80, 'clGreen': 0x8000, 'clOlive': 0x8080, 'clNavy': 0x800000,
           'clPurple': 0x800080, 'clTeal': 0x808000, 'clGray': 0x808080, 'clSilver': 0xC0C0C0, 'clRed': 0xFF,
           'clLime': 0xFF00, 'clYellow': 0xFFFF, 'clBlue': 0xFF0000, 'clFuchsia': 0xFF00FF, 'clAqua': 0xFFFF00,
           'clWhite': 0xFFFFFF}
# Section and key prefix of each kind of control the project file holds.
KINDS = {'TZelLEDSpin': ('TzelLedSpin', 'LedSpin', 'Value', 0), 'TZelSpinButton': ('TZelSpinButton', 'SpinBnt', 'Value', 0),
         'TCheckBox': ('TCheckBox', 'Checked', 'Checked', 0), 'TRadioGroup': ('TRadioGroup', 'Index', 'ItemIndex', -1)}


def components(path):
    """(name, class, {property: value}) of every component below the root, in order."""
    result, stack = [], []
    with open(path) as f:
        lines = f.read().splitlines()
    for line in lines[1:]:
        m = re.match(r'\s*object (\w+): (\w+)', line)
        if m:
            result.append((m.group(1), m.group(2), {}))
            stack.append(result[-1])
            continue
        if line.strip() == 'end':
            if stack:
                stack.pop()
            continue
        m = re.match(r'\s*([\w.]+) = (.*)$', line)
        if m and stack:
            stack[-1][2][m.group(1)] = m.group(2)
    return result


def value(text, default):
    if text is None:
        return default
    if text in ('True', 'False'):
        return 1 if text == 'True' else 0
    if text in COLOURS:
        return COLOURS[text]
    return int(text)


def main():
    main_form, bars_form, out = sys.argv[1:4]
    sections = {}
    for index, (name, cls, props) in enumerate(components(main_form)):
        if cls in KINDS:
            section, prefix, prop, default = KINDS[cls]
            sections.setdefault(section, []).append((prefix + str(index), value(props.get(prop), default)))
    bars = {name: props for name, cls, props in components(bars_form)}
    sections['Color'] = [('Color%d' % i, value(bars['ZelColorButton%d' % i].get('Value'), 0)) for i in range(1, 11)]
    sections['Bars'] = [(key, value(bars[spin].get('Value'), 0)) for key, spin in
                        (('Bar1', 'ZelLEDSpin1'), ('Bar5', 'ZelLEDSpin55'), ('Bar6', 'ZelLEDSpin5'), ('Bar7', 'ZelLEDSpin6'))]
    text = ''
    for section, keys in sections.items():
        text += '[%s]\r\n' % section + ''.join('%s=%d\r\n' % kv for kv in keys)
    with open(out, 'w', newline='') as f:
        f.write(text)


if __name__ == '__main__':
    main()
