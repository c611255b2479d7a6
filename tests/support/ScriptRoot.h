// A KEC script compiled by the program under a data root of the test's
// own: the test writes the script (and the files it reads) into a
// temporary folder and runs the program on it with --script, which
// compiles the script under the root before the first frame.
//
//   ProgramFolder folder;
//   folder.Write("disc/square.nif", nif);           // what the scene reads, beside it
//   std::vector<std::string> args = zmtest::WriteScene(folder, "scene.kec", text);
//   args.insert(args.end(), {"--frames", "8"});
//   const ProgramRun run = folder.Run(ZM_TEST_ZARMINDALE, args);  // or a walk's args (ProgramWalk.h)
#pragma once

#include <string>
#include <vector>

#include "tests/tools/CommandLineSupport.h"

namespace zmtest {

// The data root of a scene script: the folder's "disc".
inline std::string SceneRoot(const ProgramFolder& folder) { return folder.Path("disc"); }

// Writes `text` as the script `file` under the folder's data root and
// answers the arguments that have the program compile it there: headless,
// `--data <root> --script <file>`.
inline std::vector<std::string> WriteScene(const ProgramFolder& folder, const std::string& file,
                                           const std::string& text) {
  folder.Write("disc/" + file, text);
  return {"--headless", "--data", SceneRoot(folder), "--script", file};
}

}  // namespace zmtest
