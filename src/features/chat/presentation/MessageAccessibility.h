#pragma once

namespace vorlane {

// Lets assistive technology read the painted message texts: an answer's Markdown (its plain text,
// and one child per link that opens it as a click would) and a user's bubble. The interfaces are
// made only when something asks for them; installing costs nothing else. Safe to call often.
void installMessageAccessibility();

}  // namespace vorlane
