pelko_fuzz(validate_code toolsrv)
