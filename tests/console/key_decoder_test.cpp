// The key decoder: terminal byte sequences to PC key values.

#include "console/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds raw terminal bytes to a KeyDecoder and compares the events it appends with expected lists.
// Decode is the common path: it pushes the bytes through a fresh decoder, in slices if asked, and
// then times it out. The table kCases goes through it in one piece, in small slices, and once more
// to be checked against the key set. The other tests hold a decoder of their own, because they set
// its flags or time it out midway, and its state carries over from one call to the next.
std::vector<KeyEvent> Decode(const std::string& bytes, size_t slice = 0) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // Zero stands for one slice with all the bytes. With empty input it stays zero, but then the
  // loop does not run, so a step of zero is never taken.
  if (slice == 0) slice = bytes.size();
  for (size_t i = 0; i < bytes.size(); i += slice) DecodeKeyBytes(d, p + i, std::min(slice, bytes.size() - i), out);
  DecoderTimeOut(d, out);  // the typist stops: a trailing lone Esc is the Esc key
  return out;
}

// A key carries either a character or a scan code, with the other field zero. F1 is {0, 59}, which
// a keystroke read hands out as 0 and then 59.
KeyEvent Ch(std::uint8_t c) { return {c, 0}; }
KeyEvent Scan(std::uint8_t s) { return {0, s}; }
KeyEvent Break() { return {0, 0, EventKind::kBreak}; }
// Takes each channel at 16 bits. Shorter answers are widened by repeating their digits: 8 becomes
// 0x8888 and 80 becomes 0x8080.
KeyEvent Background(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
  KeyEvent k{0, 0, EventKind::kBackground};
  k.values[0] = r;
  k.values[1] = g;
  k.values[2] = b;
  return k;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<KeyEvent> keys;
};

// Function keys count up from a base: F1 to F10 are 59 to 68, and with Shift, Ctrl and Alt they
// start at 84, 94 and 104, so Ctrl-F4 is 97. The modifier parameter is one plus a sum of bits:
// Shift 1, Alt 2, Ctrl 4, and the locks 64 and 128. So 69 is 1 + 4 + 64 and still means Ctrl. Many
// cases that swallow a sequence end in a plain letter, which shows that the decoder is back in
// step afterwards.
const std::vector<Case> kCases = {
    {"printable ascii", "aZ ~", {Ch('a'), Ch('Z'), Ch(' '), Ch('~')}},
    {"enter is carriage return", "\r", {Ch(13)}},
    {"delete and backspace are backspace", std::string("\x7f\x08", 2), {Ch(8), Ch(8)}},
    {"ctrl letters", "\x01\x03\x04\x06\x13\x1a", {Ch(1), Ch(3), Ch(4), Ch(6), Ch(19), Ch(26)}},
    {"ctrl-backslash is the break", "\x1c", {Break()}},
    {"lone esc", "\x1b", {Ch(27)}},
    {"esc esc", "\x1b\x1b", {Ch(27), Ch(27)}},
    {"esc before enter", "\x1b\r", {Ch(27), Ch(13)}},
    {"cursor keys csi", "\x1b[A\x1b[B\x1b[C\x1b[D", {Scan(72), Scan(80), Scan(77), Scan(75)}},
    {"cursor keys ss3", "\x1bOA\x1bOB\x1bOC\x1bOD", {Scan(72), Scan(80), Scan(77), Scan(75)}},
    {"home end", "\x1b[H\x1b[F\x1bOH\x1bOF", {Scan(71), Scan(79), Scan(71), Scan(79)}},
    {"vt editing keys",
     "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
     {Scan(71), Scan(82), Scan(83), Scan(79), Scan(73), Scan(81), Scan(71), Scan(79)}},
    {"f1-f4 ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {Scan(59), Scan(60), Scan(61), Scan(62)}},
    {"f1-f5 vt", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {Scan(59), Scan(60), Scan(61), Scan(62), Scan(63)}},
    {"f6-f12",
     "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {Scan(64), Scan(65), Scan(66), Scan(67), Scan(68), Scan(133), Scan(134)}},
    {"linux console f1-f5", "\x1b[[A\x1b[[E", {Scan(59), Scan(63)}},
    {"shift f1 and shift f10", "\x1b[1;2P\x1b[21;2~", {Scan(84), Scan(93)}},
    {"ctrl f1, ctrl f4, ctrl f8, ctrl f10",
     "\x1b[1;5P\x1b[1;5S\x1b[19;5~\x1b[21;5~",
     {Scan(94), Scan(97), Scan(101), Scan(103)}},
    {"alt f1 and alt f10", "\x1b[1;3P\x1b[21;3~", {Scan(104), Scan(113)}},
    {"ctrl arrows and ctrl home end",
     "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[1;5H",
     {Scan(115), Scan(116), Scan(117), Scan(119)}},
    {"ctrl page keys", "\x1b[6;5~\x1b[5;5~", {Scan(118), Scan(132)}},
    {"shift arrow stays the arrow", "\x1b[1;2A", {Scan(72)}},
    {"alt letters",
     "\x1bq\x1b"
     "A\x1bm",
     {Scan(16), Scan(30), Scan(50)}},
    {"shift tab", "\x1b[Z", {Scan(15)}},
    {"utf-8 letters map to code page 437", "\xc3\xa9\xc3\x87\xe2\x96\x88", {Ch(0x82), Ch(0x80), Ch(0xDB)}},
    {"utf-8 with no code page 437 glyph is dropped",
     "\xe2\x82\xac"
     "x",
     {Ch('x')}},
    {"nbsp and house", "\xc2\xa0\xe2\x8c\x82", {Ch(0xFF), Ch(0x7F)}},
    {"unknown csi swallowed whole",
     "\x1b[99~\x1b[?1;2c\x1b[12;40R\x1b[1;2;3;4;5X"
     "z",
     {Ch('z')}},
    {"overlong csi swallowed whole", "\x1b[" + std::string(100, '1') + "~y", {Ch('y')}},
    {"csi broken by a control byte keeps the byte", "\x1b[1\r", {Ch(13)}},
    {"csi with intermediates swallowed",
     "\x1b[1 q"
     "w",
     {Ch('w')}},
    {"broken utf-8 drops the fragment",
     "\xc3"
     "a\x80\xff"
     "b",
     {Ch('a'), Ch('b')}},
    {"overlong forms and surrogates are no characters",
     "\xe0\x81\x81\xc1\x81\xed\xa0\x80"
     "c",
     {Ch('c')}},
    {"keypad application mode", "\x1bOM\x1bOp\x1bOy\x1bOk", {Ch(13), Ch('0'), Ch('9'), Ch('+')}},
    {"ss3 with a modifier", "\x1bO5A\x1bO2P\x1bO1;5D\x1bO3S", {Scan(141), Scan(84), Scan(115), Scan(107)}},
    {"unknown ss3 with a modifier swallowed whole",
     "\x1bO5M\x1bO2j\x1bO1;2z"
     "k",
     {Ch('k')}},
    {"background answer ended by BEL", "\x1b]11;rgb:ffff/ffff/ffff\x07x", {Background(65535, 65535, 65535), Ch('x')}},
    {"background answer ended by ST, two digits", "\x1b]11;rgb:80/00/ff\x1b\\", {Background(0x8080, 0, 0xFFFF)}},
    {"background answer of one digit each", "\x1b]11;rgb:f/8/0\x07", {Background(0xFFFF, 0x8888, 0)}},
    {"other operating system commands swallowed", "\x1b]0;title\x07\x1b]11;rgba:1/2/3/4\x07y", {Ch('y')}},
    {"malformed colours swallowed", "\x1b]11;rgb:fffff/0/0\x07\x1b]11;rgb:1/2\x07\x1b]11;rgb:g/0/0\x07z", {Ch('z')}},
    {"overlong command swallowed", "\x1b]" + std::string(100, '1') + "\x07q", {Ch('q')}},
    {"command cut by a control byte keeps the byte", "\x1b]11;rgb\r", {Ch(13)}},
    {"command cut by esc starts anew", "\x1b]11;\x1b[A", {Scan(72)}},
    {"esc ] alone, then the pause", "\x1b]", {}},
    // The families' own forms, whatever TERM says.
    {"rxvt: ctrl with the vt keys (ctrl-f4, ctrl-f8, ctrl-del, ctrl-pgdn, ctrl-home)",
     "\x1b[14^\x1b[19^\x1b[3^\x1b[6^\x1b[7^",
     {Scan(97), Scan(101), Scan(147), Scan(118), Scan(119)}},
    {"rxvt: shift with the vt keys (del, ins, home, f11, f12)",
     "\x1b[3$\x1b[2$\x1b[7$\x1b[23$\x1b[24$",
     {Scan(83), Scan(82), Scan(71), Scan(135), Scan(136)}},
    {"rxvt: ctrl and shift together count as ctrl", "\x1b[14@\x1b[3@", {Scan(97), Scan(147)}},
    {"rxvt and the linux console: shifted function keys past f12",
     "\x1b[25~\x1b[34~\x1b[28^",
     {Scan(86), Scan(93), Scan(98)}},
    {"rxvt: shift arrows stay the arrows", "\x1b[a\x1b[b\x1b[c\x1b[d", {Scan(72), Scan(80), Scan(77), Scan(75)}},
    {"rxvt: ctrl arrows", "\x1bOa\x1bOb\x1bOc\x1bOd", {Scan(141), Scan(145), Scan(116), Scan(115)}},
    {"alt as an esc before the key's sequence (rxvt, putty)",
     "\x1b\x1b[A\x1b\x1bOD\x1b\x1b[3~\x1b\x1b[1;5D",
     {Scan(152), Scan(155), Scan(163), Scan(115)}},
    {"two escs before a letter: esc, then alt with it", "\x1b\x1bq", {Ch(27), Scan(16)}},
    {"three escs", "\x1b\x1b\x1b", {Ch(27), Ch(27), Ch(27)}},
    {"st with its keypad not in application mode: del, ins and their ctrl and shift forms",
     "\x1b[P\x1b[M\x1b[2K\x1b[4h\x1b[L\x1b[4l",
     {Scan(83), Scan(147), Scan(83), Scan(82), Scan(146), Scan(82)}},
    {"st: ctrl-end, shift-end, shift-home", "\x1b[J\x1b[K\x1b[2J", {Scan(117), Scan(79), Scan(71)}},
    {"the modifier alone before the final, as older xterms send it",
     "\x1b[5D\x1b[5C\x1b[3A\x1b[5H",
     {Scan(115), Scan(116), Scan(152), Scan(119)}},
    {"a dollar after other parameters is an intermediate, swallowed", "\x1b[?1;2$y\x1b[1;5$ky", {Ch('y')}},
    // The progressive keyboard protocol's keys (xterm's formatOtherKeys has the form too).
    {"protocol: esc, and an esc with a letter in one read",
     "\x1b[27u\x1b[27ux\x1b[27;3u",
     {Ch(27), Ch(27), Ch('x'), Ch(27)}},
    {"protocol: the line editor's ctrl keys",
     "\x1b[97;5u\x1b[115;5u\x1b[100;5u\x1b[102;5u\x1b[99;5u\x1b[65;5u",
     {Ch(1), Ch(19), Ch(4), Ch(6), Ch(3), Ch(1)}},
    {"protocol: ctrl-backslash is the break", "\x1b[92;5u", {Break()}},
    {"protocol: ctrl with other keys", "\x1b[32;5u\x1b[91;5u\x1b[93;5u\x1b[49;5u", {Scan(3), Ch(27), Ch(29), Ch('1')}},
    {"protocol: alt letters and digits, with shift too",
     "\x1b[113;3u\x1b[97;4u\x1b[49;3u",
     {Scan(16), Scan(30), Scan(120)}},
    {"protocol: enter, backspace and tab with modifiers",
     "\x1b[13u\x1b[13;5u\x1b[127;5u\x1b[9;2u\x1b[9u",
     {Ch(13), Ch(13), Ch(8), Scan(15), Ch(9)}},
    {"protocol: shift with a letter, a letter beyond ascii", "\x1b[97;2u\x1b[233u", {Ch('A'), Ch(0x82)}},
    {"protocol: the keypad's own codes",
     "\x1b[57399u\x1b[57408u\x1b[57413u\x1b[57414u\x1b[57426u\x1b[57417;5u\x1b[57422u",
     {Ch('0'), Ch('9'), Ch('+'), Ch(13), Scan(83), Scan(115), Scan(81)}},
    {"protocol: event types, alternate keys and the locks count for nothing",
     "\x1b[97;5:1u\x1b[97:65;6u\x1b[97;69u\x1b[97;133u",
     {Ch(1), Ch(1), Ch(1), Ch(1)}},
    {"protocol: the locks, f13 and the modifier keys alone are no keys",
     "\x1b[57358u\x1b[57376u\x1b[57441;2u\x1b[1114112u\x1b[97;<5u"
     "z",
     {Ch('z')}},
    {"typed glyphs of control bytes are ignored",
     "\xe2\x88\x9f\xe2\x99\xaa\xe2\x86\x90\xe2\x97\x98\xe2\x98\xba"
     "q",
     {Ch('q')}},
};

TEST(KeyDecoder, DecodesEachSequence) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
  }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsDecodesTheSame) {
  for (const Case& c : kCases) {
    if (c.bytes == "\x1b" || c.bytes == "\x1b\x1b") continue;
    // No time-out runs between slices, so what one call leaves unfinished has to stay in the
    // decoder until the next. One byte at a time cuts at every boundary; with two, a call can also
    // end one sequence and start another.
    EXPECT_EQ(Decode(c.bytes, 1), c.keys) << c.name << " fed a byte at a time";
    EXPECT_EQ(Decode(c.bytes, 2), c.keys) << c.name << " fed two bytes at a time";
  }
}

TEST(KeyDecoder, WaitsAfterEscUntilTheSequenceEndsOrTimeOut) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  const unsigned char esc = 0x1b, bracket = '[', a = 'A';
  // Esc alone could be the key or the start of a sequence, so nothing comes out until more bytes
  // or a time-out decide it.
  DecodeKeyBytes(d, &esc, 1, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(DecoderWaiting(d));
  DecodeKeyBytes(d, &bracket, 1, out);
  DecodeKeyBytes(d, &a, 1, out);
  EXPECT_FALSE(DecoderWaiting(d));
  EXPECT_EQ(out, std::vector<KeyEvent>{Scan(72)});

  out.clear();
  DecodeKeyBytes(d, &esc, 1, out);
  // Without this time-out the Esc and the A would join into Alt-A, scan code 30.
  DecoderTimeOut(d, out);
  DecodeKeyBytes(d, &a, 1, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{Ch(27), Ch('A')})) << "Esc, a pause, then A are two keys";
}

// A character that a pause cuts in two is dropped; the decoder is in step afterwards.
TEST(KeyDecoder, CharacterCutByAPauseIsDropped) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  const unsigned char lead = 0xC3, rest = 0xA9;
  DecodeKeyBytes(d, &lead, 1, out);
  EXPECT_TRUE(DecoderWaiting(d));
  // The time-out throws the lead byte away, so the A9 that follows has nothing to complete.
  DecoderTimeOut(d, out);
  DecodeKeyBytes(d, &rest, 1, out);
  EXPECT_TRUE(out.empty()) << "the rest alone is no character";
  // The same two bytes without a pause give 0x82, so neither the dropped lead nor the stray byte
  // has left anything behind.
  DecodeKeyBytes(d, &lead, 1, out);
  DecodeKeyBytes(d, &rest, 1, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{Ch(0x82)});
}

// Only the bytes typed before the start have their line feed taken for Enter; later
// a line feed is Ctrl-J, which the programs ignore as a key of its own.
TEST(KeyDecoder, LineFeedsTypedBeforeTheStartAreEnter) {
  KeyDecoder d;
  // Tells how many of the coming bytes were typed before the start, when the terminal's line mode
  // still turned Enter into a line feed. The count runs across calls: three bytes go with the
  // first string and one with the second, whose last line feed therefore stays.
  ExpectCanonicalBytes(d, 4);
  std::string first = "a\nb", second = "\n\n";
  CleanTypedBytes(d, reinterpret_cast<unsigned char*>(first.data()), first.size());
  CleanTypedBytes(d, reinterpret_cast<unsigned char*>(second.data()), second.size());
  EXPECT_EQ(first, "a\rb");
  EXPECT_EQ(second, "\r\n") << "the fourth byte was the last typed early";
  ExpectCanonicalBytes(d, 0);
  std::string later = "\n";
  CleanTypedBytes(d, reinterpret_cast<unsigned char*>(later.data()), later.size());
  EXPECT_EQ(later, "\n");
}

// The terminal reports the row first, but the event holds the column first: ESC [ 12 ; 40 R is
// CursorAt(40, 12).
KeyEvent CursorAt(std::uint16_t col, std::uint16_t row) {
  KeyEvent k{0, 0, EventKind::kCursorReport};
  k.values[0] = col;
  k.values[1] = row;
  return k;
}

// The answer to the cursor question has the form of Shift/Ctrl/Alt-F3 (ESC [ 1 ; m R):
// it is the answer only while one is awaited, and only the first.
TEST(KeyDecoder, CursorReportOnlyWhileOneIsAwaited) {
  KeyDecoder d;
  d.expect_cursor_report = true;
  std::vector<KeyEvent> out;
  // The first report uses up the expectation, so the later ESC [ 1 ; 2 R is Shift-F3, 84 + 2 = 86.
  std::string bytes = "a\x1b[12;40Rb\x1b[1;2R";
  DecodeKeyBytes(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{Ch('a'), CursorAt(40, 12), Ch('b'), Scan(86)}));

  out.clear();
  // Has to be set again, as the report above cleared it. Otherwise these bytes would be Ctrl-F3,
  // scan code 96.
  d.expect_cursor_report = true;
  bytes = "\x1b[1;5R";
  DecodeKeyBytes(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  EXPECT_EQ(out, std::vector<KeyEvent>{CursorAt(5, 1)}) << "not Ctrl-F3 while the answer is awaited";
  EXPECT_FALSE(d.expect_cursor_report);
}

// Where the protocol is on, CSI P, Q, R and S alone are F1 to F4 (st's Delete is CSI
// P elsewhere), and an Esc byte alone waits longer: it can only start a sequence.
TEST(KeyDecoder, TheProgressiveKeyboardProtocol) {
  KeyDecoder d;
  EXPECT_EQ(DecoderWaitMs(d), kEscapeWaitMs);
  std::vector<KeyEvent> out;
  // An answer with no number, ESC [ ? u, counts as flags 0.
  std::string bytes = "\x1b[P\x1b[?1u\x1b[?u";
  DecodeKeyBytes(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  KeyEvent flags_1{0, 0, EventKind::kKeyboardProtocol}, flags_0{0, 0, EventKind::kKeyboardProtocol};
  flags_1.values[0] = 1;
  EXPECT_EQ(out, (std::vector<KeyEvent>{Scan(83), flags_1, flags_0})) << "st's Delete, then the answers";

  // The same decoder goes on with only this flag changed, and the ESC [ P that gave Delete above
  // now gives F1.
  d.progressive_keys = true;
  EXPECT_EQ(DecoderWaitMs(d), kProtocolSequenceWaitMs);
  out.clear();
  // The longer forms keep their meaning with the protocol on: 1;5S is Ctrl-F4 and 13~ is F3. An
  // Esc before CSI P makes it Alt-F1, 104.
  bytes = "\x1b[P\x1b[Q\x1b[R\x1b[S\x1b[1;5S\x1b[13~\x1b\x1b[P";
  DecodeKeyBytes(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{Scan(59), Scan(60), Scan(61), Scan(62), Scan(97), Scan(61), Scan(104)}));
}

// The answer whether the terminal shows any colour is a device control string, taken
// only while it is awaited: elsewhere Esc P is Alt-Shift-P.
TEST(KeyDecoder, TheDirectColourAnswerOnlyWhileOneIsAwaited) {
  // Only a success answer, P1, naming exactly 524742 gives the event, with or without a value
  // after it. P0, a shorter or longer name and an overlong value are swallowed whole. A control
  // byte cuts the answer short and is kept as a key.
  const struct {
    std::string bytes;
    bool awaited;
    std::vector<KeyEvent> keys;
  } cases[] = {
      {"\x1bP1+r524742=382F382F38\x1b\\x", true, {KeyEvent{0, 0, EventKind::kDirectColour}, Ch('x')}},
      {"\x1bP1+r524742\x1b\\", true, {KeyEvent{0, 0, EventKind::kDirectColour}}},
      {"\x1bP0+r524742\x1b\\x", true, {Ch('x')}},
      {"\x1bP1+r5247\x1b\\", true, {}},
      {"\x1bP1+r52474243\x1b\\", true, {}},
      {"\x1bP1+r524742" + std::string(60, '3') + "\x1b\\", true, {}},
      {"\x1bP1+r52\r", true, {Ch(13)}},
      {"\x1bPq", false, {Scan(25), Ch('q')}},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    d.expect_capability_answer = c.awaited;
    std::vector<KeyEvent> out;
    DecodeKeyBytes(d, reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), out);
    EXPECT_EQ(out, c.keys) << ::testing::PrintToString(c.bytes);
  }
  KeyDecoder d;
  // Both answers are awaited, but the cursor's comes first. That ends the wait for the other too,
  // so the ESC P after it is a key again and the q is not swallowed as part of an answer.
  d.expect_cursor_report = d.expect_capability_answer = true;
  std::vector<KeyEvent> out;
  const std::string bytes = "\x1b[3;1R\x1bPq";
  DecodeKeyBytes(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{CursorAt(1, 3), Scan(25), Ch('q')})) << "answers come in order";
}

TEST(KeyDecoder, EveryValueIsInTheKeySet) {
  // The table's breaks and background answers go through the same check, so IsKnownKeyEvent has to
  // accept those kinds as well as plain keys.
  for (const Case& c : kCases)
    for (const KeyEvent& k : Decode(c.bytes)) EXPECT_TRUE(IsKnownKeyEvent(k)) << c.name;
  EXPECT_FALSE(IsKnownKeyEvent(Scan(200)));
  // A character and a scan code together are no key, since one of the two has to be zero.
  EXPECT_FALSE(IsKnownKeyEvent({'a', 5}));
}

}  // namespace
