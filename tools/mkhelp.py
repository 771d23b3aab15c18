#!/usr/bin/env python3
"""Writes the program's help file, "Spectrum Halvion pro.hlp", in the Windows Help 3.1
format that the system's viewer (winhlp32) opens. Debian has no help compiler, so this
writes the few internal files a viewer needs by hand: |SYSTEM (title, no compression),
|FONT (one font), |CONTEXT (an empty index) and |TOPIC (one topic of plain paragraphs).

    mkhelp.py OUT_FILE
"""
import struct
import sys

TITLE = 'Spectrum Halvion pro'
PARAGRAPHS = [
    'Spectrum Halvion Warden',
    'The main window shows the live spectrum of the sound card\'s input, its level bars '
    'and, below, the player, generator and analysis panels.',
    'Real Time: the live analysis of the sound card\'s input. Generator: a test tone. '
    'Halvion: zoom, decay, gain, bandwidth and freezing of the spectrum. Wave Player: '
    'playing, recording and scanning wave files for DTMF tones.',
    'F5 to F8 store the frozen spectrum in slots 1 to 4, F9 to F12 load them. The File menu '
    'loads and saves the settings as project files; "Save Settings as Default" makes them '
    'the settings of the next start.',
    'For more information: http://www.example.com/ or info@example.com.',
]


def btree(structure, page_size, entries, directory):
    """A B+ tree of one leaf page: its header, then the page."""
    page = bytearray(struct.pack('<Hhhh', 0, len(entries), -1, -1))
    for key, value in entries:
        page += key + value
    if len(page) > page_size:
        raise ValueError('one page is too small')
    free = page_size - len(page)
    page[0:2] = struct.pack('<H', free)
    page += b'\0' * free
    flags = 0x0002 | (0x0400 if directory else 0)
    header = struct.pack('<HHH16shhhhhhl', 0x293B, flags, page_size, structure.encode('ascii'), 0, 0, 0, -1, 1, 1,
                         len(entries))
    return header + bytes(page)


def compressed_long(value):
    """Two bytes when it fits: the value doubled, offset by 0x8000 (bit 0 clear)."""
    if -0x4000 <= value < 0x4000:
        return struct.pack('<H', value * 2 + 0x8000)
    return struct.pack('<L', (value * 2 + 0x80000001) & 0xFFFFFFFF)


def compressed_ushort(value):
    """One byte when it fits: the value doubled (bit 0 clear); else two bytes, bit 0 set."""
    if value < 0x80:
        return bytes((value * 2,))
    return struct.pack('<H', value * 2 + 1)


def topic_link(record_type, data1, data2, prev, nxt):
    """A topic link: its 21-byte header, then LinkData1 and LinkData2."""
    data_len1 = 21 + len(data1)
    block_size = data_len1 + len(data2)
    return struct.pack('<lllllB', block_size, len(data2), prev, nxt, data_len1, record_type) + data1 + data2


def paragraph(text, font):
    """A paragraph record (0x20): each text string is followed by one formatting command,
    so an empty string carries the font change, the text the paragraph's end."""
    text_bytes = text.encode('cp1252')
    data2 = b'\0' + text_bytes + b'\0'
    formats = b'\x80' + struct.pack('<H', font) + b'\x82' + b'\xff'
    data1 = bytearray()
    data1 += b'\0' + b'\x80'              # unknown byte, biased byte
    data1 += struct.pack('<H', 0)         # paragraph id
    data1 += struct.pack('<H', 0x0006)    # bits: space before and after
    data1 += compressed_short(4) + compressed_short(4)
    data1 += formats
    head = compressed_long(len(data1) + len(data2)) + compressed_ushort(len(text_bytes))
    return bytes(head + data1), data2


def compressed_short(value):
    """Signed: one byte (value + 0x40) * 2 when it fits."""
    if -0x40 <= value < 0x40:
        return bytes(((value + 0x40) * 2,))
    return struct.pack('<H', (value + 0x4000) * 2 + 1)


def topic_file():
    block_size = 0x1000
    records = []  # (type, data1, data2)
    title = TITLE.encode('cp1252') + b'\0'
    records.append([0x02, None, title])
    for i, text in enumerate(PARAGRAPHS):
        d1, d2 = paragraph(text, 1 if i == 0 else 0)
        records.append([0x20, d1, d2])
    # Positions: block 0, after the 12-byte block header.
    positions, pos = [], 12
    sizes = []
    for rtype, d1, d2 in records:
        length = 21 + (28 if rtype == 0x02 else len(d1)) + len(d2)
        positions.append(pos)
        sizes.append(length)
        pos += length
    if pos > block_size:
        raise ValueError('the topic does not fit one block')
    out = bytearray()
    for i, (rtype, d1, d2) in enumerate(records):
        prev = positions[i - 1] if i else -1
        nxt = positions[i + 1] if i + 1 < len(records) else -1
        if rtype == 0x02:
            topic_size = sum(sizes[1:])
            # TOPICHEADER: BlockSize, BrowseBck, BrowseFor, TopicNum, NonScroll, Scroll, NextTopic
            d1 = struct.pack('<lllllll', topic_size, -1, -1, 0, -1, positions[1], -1)
        out += topic_link(rtype, d1, d2, prev, nxt)
    header = struct.pack('<lll', positions[-1], positions[0], positions[0])
    data = header + bytes(out)
    return data + b'\0' * (block_size - len(data))


def system_file():
    data = struct.pack('<HHHlH', 0x036C, 21, 1, 0, 0)
    title = TITLE.encode('cp1252') + b'\0'
    data += struct.pack('<HH', 1, len(title)) + title
    return data


def font_file():
    """Arial: 10 points for the text, 14 points bold for the heading."""
    face = b'Arial'.ljust(20, b'\0')
    header = struct.pack('<HHHH', 1, 2, 8, 8 + len(face))
    text = struct.pack('<BBBH3s3s', 0, 20, 3, 0, b'\0\0\0', b'\xff\xff\xff')
    heading = struct.pack('<BBBH3s3s', 1, 28, 3, 0, b'\0\0\x80', b'\xff\xff\xff')
    return header + face + text + heading


def help_file():
    files = {
        '|CONTEXT': btree('L4', 0x0800, [], False),
        '|FONT': font_file(),
        '|SYSTEM': system_file(),
        '|TOPIC': topic_file(),
    }
    out = bytearray(16)
    offsets = {}
    for name in sorted(files):
        offsets[name] = len(out)
        data = files[name]
        out += struct.pack('<llB', len(data) + 9, len(data), 4) + data
    entries = [(name.encode('ascii') + b'\0', struct.pack('<l', offsets[name])) for name in sorted(files)]
    directory = btree('z4', 0x0400, entries, True)
    directory_start = len(out)
    out += struct.pack('<llB', len(directory) + 9, len(directory), 4) + directory
    out[0:16] = struct.pack('<lllL', 0x00035F3F, directory_start, -1, len(out))
    return bytes(out)


def main():
    with open(sys.argv[1], 'wb') as f:
        f.write(help_file())


if __name__ == '__main__':
    main()
