pelko_fuzz(acme_event acme)
