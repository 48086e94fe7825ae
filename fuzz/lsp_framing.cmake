pelko_fuzz(lsp_framing lsp)
