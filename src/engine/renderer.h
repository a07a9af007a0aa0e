#pragma once

namespace shell {

// Chooses how the engine composites before it first starts: without a GPU render node its
// DMA-BUF renderer can only run on a software GL driver (see docs/ARCHITECTURE.md), and GTK
// is then kept from GL as well. A value the user set in the environment is kept.
void choose_renderer();

}  // namespace shell
