#pragma once
// state.json: the shared state as the run left it.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/EtatDeclare.h"
#include "pipeline/Pipeline.h"

namespace sm::render {

// `inspections` pairs each "C,R" key with its memo lines; `cause` is the
// error's cause in words (site/Verification.h), written beside the stage and
// the message when a stage stopped.
nlohmann::ordered_json EtatEnJson(const EtatPartage& etat, const Deroulement& d,
                                  const std::vector<std::pair<std::string, std::vector<std::string>>>& inspections,
                                  const std::string& cause = {});

// The JSON text, ending with a newline. Text that is not valid UTF-8 is
// written with U+FFFD in place of the bad bytes rather than refused.
std::string TexteJson(const nlohmann::ordered_json& j);

}  // namespace sm::render
