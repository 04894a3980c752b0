// Single-pass golden tests of the optimizing tier: each case is one pass
// of the pass table run over a small program, and the text it makes is
// compared with the case's golden file.
//
// usage: lir_golden [--update] [--filter TEXT] DIR
//
// A case is DIR/NAME.lir: lines starting with "//" say what it shows, then
// "pass NAME" (a row of the pass table) and "mode N" (the code mode; 3 when
// left out), then the input: for "lower" a script, compiled and optimized
// as -O does; for every other pass the tier's code as codedump 3 prints it,
// under a head line "lir input:". The golden file DIR/NAME.out holds the
// code as the pass leaves it ("refused" when the pass refuses). --update
// writes the golden files instead of comparing them. A program runs only
// the cases of the modes its word width runs (modes 2 and 3 in the 64-bit
// build, mode 1 in the 32-bit one), as the tier itself does.
//
// Besides the golden text every case checks the pass's row in the table,
// against the same pass run after full analysis: that it needs no analysis
// beyond the ones it declares (the liveness it does not declare is made
// wrong on purpose, all values live everywhere), that a pass saying it
// keeps the block graph leaves it as a new analysis finds it, and likewise
// for liveness; and that the reader reads the input and the output back to
// the same text.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../pipeline/pipeline.h"
#include "../../x864opt/lir.h"
#include "lir_text.h"

namespace {

struct Case {
  std::string name, pass, input;
  int mode = 3;
};

std::string readFile(const std::string& path, bool* ok) {
  std::ifstream in(path);
  *ok = (bool)in;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The case's comment lines, its directives and its input.
bool readCase(const std::string& dir, const std::string& name, Case* c, std::string* why) {
  bool ok;
  std::istringstream in(readFile(dir + "/" + name + ".lir", &ok));
  c->name = name;
  std::string line;
  bool body = false;
  while (std::getline(in, line)) {
    if (body) {
      c->input += line + "\n";
    } else if (line.rfind("//", 0) == 0 || line.empty()) {
    } else if (line.rfind("pass ", 0) == 0) {
      c->pass = line.substr(5);
    } else if (line.rfind("mode ", 0) == 0) {
      c->mode = atoi(line.c_str() + 5);
    } else {
      body = true;
      c->input = line + "\n";
    }
  }
  if (!ok || c->pass.empty() || c->input.empty()) *why = "a case has a pass line and an input";
  return ok && !c->pass.empty() && !c->input.empty();
}

const LirPass* passNamed(const std::string& name) {
  for (int k = 0; k < lirPassCount; k++)
    if (name == lirPasses[k].name) return &lirPasses[k];
  return nullptr;
}

// Parses text and prints it again; the reader's message when it fails.
std::string reprint(const std::string& text, int mode, const char* pass) {
  Lir f = {};
  LirParseError err = {};
  std::string out = lirParse(&f, mode, text.c_str(), &err)
                        ? lirText(&f, pass)
                        : "line " + std::to_string(err.line) + ": " + err.message + "\n";
  return out;
}

// Liveness that says every value is live everywhere.
void wrongLiveness(Lir* f) {
  lirLiveness(f);
  for (int i = 0; i < f->liveIn.size(); i++) f->liveIn[i] = f->liveOut[i] = ~(uint64_t)0;
}

// The block graph's facts, as text to compare.
std::string graphFacts(const Lir* f) {
  std::string s;
  for (int b = 0; b < f->blocks.size(); b++) {
    const LBlock& blk = f->blocks[b];
    s += "b" + std::to_string(b) + " rpo " + std::to_string(blk.rpo);
    if (blk.rpo < 0) continue;
    s += " idom " + std::to_string(blk.idom) + " loop " + std::to_string(blk.loop) + " depth " +
         std::to_string(blk.depth) + " from";
    for (int k = f->predStart[b]; k < f->predStart[b + 1]; k++)
      s += " " + std::to_string(f->preds[k]);
    s += "\n";
  }
  for (int l = 0; l < f->loops.size(); l++) {
    s += "loop " + std::to_string(f->loops[l].header) + " in " + std::to_string(f->loops[l].parent);
    for (int k = 0; k < f->loops[l].blocks.size(); k++)
      s += " " + std::to_string(f->loops[l].blocks[k]);
    s += "\n";
  }
  return s;
}

// Which values are live into and out of each reachable block.
std::string liveFacts(const Lir* f) {
  std::string s;
  for (int b = 0; b < f->blocks.size(); b++) {
    if (f->blocks[b].rpo < 0) continue;
    s += "b" + std::to_string(b);
    for (const Vec<uint64_t>* set : {&f->liveIn, &f->liveOut}) {
      s += " |";
      for (int g = 0; g < f->globals.size(); g++)
        if (((*set)[b * f->bitWords + (g >> 6)] >> (g & 63)) & 1)
          s += " " + std::to_string(f->globals[g]);
    }
    s += "\n";
  }
  return s;
}

struct Run {
  std::string text;   // the code as the pass left it, or "refused"
  std::string fault;  // what the pass's row says that is not so
};

// The pass over the input: with only the analyses its row declares, or
// with every analysis when `full`.
Run runPass(const Case& c, const LirPass& p, bool full) {
  Run run;
  Lir f = {};
  LirAnalysed state = {false, false};
  f.mode = c.mode;
  f.wordBits = c.mode == 1 ? 32 : 64;
  bool ok = true;
  if (&p == &lirPasses[0]) {
    codemode = c.mode;
    optlevel = 2;
    codedump = 0;
    ok = compileOptimized(c.input.c_str()) == 0;
  } else {
    LirParseError err = {};
    ok = lirParse(&f, c.mode, c.input.c_str(), &err);
    if (!ok) run.fault = "input line " + std::to_string(err.line) + ": " + err.message;
  }
  unsigned needs = full ? NEEDS_CFG | NEEDS_LIVE : p.needs;
  ok = ok && lirAnalyse(&f, needs, &state);
  if (ok && !(needs & NEEDS_LIVE) && state.cfg) wrongLiveness(&f);
  PassResult r = ok ? p.run(&f) : PASS_REFUSED;
  run.text = r == PASS_REFUSED ? "refused\n" : lirText(&f, p.name);
  lirAfterPass(p, r, &state);
  std::string before = graphFacts(&f);
  if (state.cfg && (!lirAnalyzeCfg(&f) || graphFacts(&f) != before))
    run.fault = "the pass says it keeps the block graph; analysed again it is\n" + graphFacts(&f) +
                "instead of\n" + before;
  before = liveFacts(&f);
  if (state.live && (!lirLiveness(&f) || liveFacts(&f) != before))
    run.fault = "the pass says it keeps liveness; analysed again it is\n" + liveFacts(&f) +
                "instead of\n" + before;
  return run;
}

bool runsMode(int mode) { return sizeof(Word) == 8 ? mode == 2 || mode == 3 : mode == 1; }

// One case: its faults, empty when it passes (or was updated).
std::string check(const std::string& dir, const Case& c, bool update) {
  const LirPass* p = passNamed(c.pass);
  if (!p) return "no pass named " + c.pass;
  std::string faults;
  if (p != &lirPasses[0] && reprint(c.input, c.mode, "input") != c.input)
    faults += "the input is not as codedump 3 prints it; read and printed again it is\n" +
              reprint(c.input, c.mode, "input");
  // Lowering starts from nothing that could be analysed.
  Run declared = runPass(c, *p, false), full = p == &lirPasses[0] ? declared : runPass(c, *p, true);
  faults += declared.fault.empty() ? "" : declared.fault + "\n";
  faults += full.fault.empty() || full.fault == declared.fault ? "" : full.fault + "\n";
  if (declared.text != full.text)
    faults +=
        "the pass needs an analysis its row does not declare: with every analysis it makes\n" +
        full.text + "instead of\n" + declared.text;
  if (declared.text != "refused\n" && reprint(declared.text, c.mode, p->name) != declared.text)
    faults += "the output does not read back: " + reprint(declared.text, c.mode, p->name);
  std::string golden = dir + "/" + c.name + ".out";
  if (update) {
    std::ofstream(golden) << declared.text;
    return faults;
  }
  bool ok;
  std::string want = readFile(golden, &ok);
  if (want != declared.text)
    faults += "the pass makes\n" + declared.text + "instead of " +
              (ok ? "\n" + want : "(no " + golden + ")\n");
  return faults;
}

void setUp() {
  aMallocInit();
  tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
}

}  // namespace

int main(int argc, char** argv) {
  bool update = false;
  const char* filter = "";
  const char* dir = nullptr;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--update") == 0)
      update = true;
    else if (strcmp(argv[i], "--filter") == 0 && i + 1 < argc)
      filter = argv[++i];
    else
      dir = argv[i];
  }
  if (!dir) {
    fprintf(stderr, "usage: %s [--update] [--filter TEXT] DIR\n", argv[0]);
    return 2;
  }
  setUp();
  std::vector<std::string> names;
  DIR* d = opendir(dir);
  for (dirent* e; d && (e = readdir(d));) {
    std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lir") == 0)
      names.push_back(name.substr(0, name.size() - 4));
  }
  if (d) closedir(d);
  std::sort(names.begin(), names.end());
  int passed = 0, failed = 0, skipped = 0;
  for (const std::string& name : names) {
    Case c;
    std::string faults;
    if (name.find(filter) == std::string::npos) continue;
    if (!readCase(dir, name, &c, &faults)) {
    } else if (!runsMode(c.mode)) {
      skipped++;
      continue;
    } else {
      faults = check(dir, c, update);
    }
    if (faults.empty()) {
      passed++;
    } else {
      failed++;
      printf("FAIL %s (pass %s, mode %d):\n%s\n", name.c_str(), c.pass.c_str(), c.mode,
             faults.c_str());
    }
  }
  printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
  return failed > 0 || passed + skipped == 0 ? 1 : 0;
}
