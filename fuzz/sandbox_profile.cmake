pelko_fuzz(sandbox_profile sandbox)
