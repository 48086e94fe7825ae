pelko_fuzz(bridge_request lsp)
