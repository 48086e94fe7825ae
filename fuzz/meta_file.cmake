pelko_fuzz(meta_file toolsrv)
