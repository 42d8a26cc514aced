#pragma once
// Switching the toolkit's text metrics over to pango.

// Installs a pango-backed canvas as the toolkit's measuring canvas (see MeasuringCanvas), so that
// widths that controls compute from text match what the cairo canvas draws. Idempotent; the
// window backend and the snapshot functions call it.
void ActivateRenderer();
// Restores the toolkit's default metrics.
void DeactivateRenderer();
bool RendererActive();
