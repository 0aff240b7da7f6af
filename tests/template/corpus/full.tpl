   BBS Name: Riverside Data Exchange °±²
Dial Number: 1-555-0100
 City,State: Springfield, XX
      Local: 555-0100
  Same Area: 1-555-0100
  Long Dist: 1-800-555-0100
    User-ID: SYSOP
   Password: SECRET
Show Logon?: No
Dial Prefix: 9,
Init String: AT&F1E0
