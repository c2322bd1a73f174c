// `umbracast serve`: the planner service, a map to click and an API to query
// over the events files of a run, on this machine's loopback unless told otherwise.
#pragma once

/// The command's entry: 0 after a clean stop (SIGINT, SIGTERM), 1 for a wrong
/// command line, 2 for an input that cannot be served or an address not bound.
int ServeCommand(int argc, char** argv);
