// SPDX-License-Identifier: MIT
#pragma once

// The live view's page, one HTML file with its style and script inline, each
// marked nonce="{{nonce}}" for the server to fill in at every start.
extern const char LivePageTemplate[];
